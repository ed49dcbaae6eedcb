// The web page of the list that the door keeps current.
#include "app/list_page.h"

#include <cstring>

#include "app/list_output.h"
#include "door/session/door_session.h"
#include "platform/console_open.h"

// Rewrites the HTML page from the table through a table object of its own and turns the outcome
// into text, where an empty string means there is nothing to report. ListPageAfterChange runs it
// and passes any other text to the sysop.
std::string ListRewritePage() {
    if (gSession.htmlPage.empty()) return {};
    BbsTable reader;  // the changing action's table keeps its own errors for its report
    ListWriter writer;
    writer.format = ListFormat::kHtml;
    writer.page = ListPageNow(gSession.bbsName);
    ListOutput out;
    out.path = gSession.htmlPage;
    switch (ListWriteTable(reader, writer, out)) {
        case ListOutcome::kWritten: return {};
        case ListOutcome::kTableFailed:
            // front() needs at least one entry, so a failure that recorded no error gets a fixed
            // text.
            return reader.dbf.errors.empty() ? std::string("the table could not be read")
                                             : reader.dbf.errors.front().message + " (" +
                                                   reader.dbf.errors.front().detail + ")";
        case ListOutcome::kWriteFailed: break;
    }
    return std::strerror(out.error);
}

void ListPageAfterChange() {
    const std::string failure = ListRewritePage();
    if (failure.empty()) return;
    ConsoleTellSysop("\r\nThe change was saved, but the web page " + gSession.htmlPage +
                     " was not written: " + failure + "\r\n");
}
