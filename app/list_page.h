// The web page of the list that the door keeps current (DALK_HTML): rewritten whole after
// every add, edit and delete, through a new file beside it renamed over it.
#pragma once

#include <string>

// Rewrites the page when DALK_HTML is set; empty when done or not set, else why not (the
// change itself stands).
std::string ListRewritePage();
// After a change in the door: rewrites the page and tells the sysop when that failed.
void ListPageAfterChange();
