// The watcher's view of a door: its copy of the door's screen, drawn on the watcher's
// terminal by the renderer, and what the door's records may make the watcher do. Nothing a
// door sends reaches the terminal but through the renderer (text, colours, cursor moves,
// erases, a bell), and the shell runs only when this watcher's own Alt-D asked for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/console_render.h"
#include "platform/share_wire.h"

struct ShareView {
    ConsoleScreen copy;
    ConsoleRenderState render;
    ConsoleTermCaps caps;
    int rows = kScreenRows, columns = kScreenColumns;
    bool keyboard = false;    // this watcher's keys reach the door
    bool shellAsked = false;  // its user pressed Alt-D since the last shell
    std::string refusal;      // the door's reason, shown safely
};

// A blank view for a terminal of rows x columns.
void ShareViewStart(ShareView& view, bool utf8, int rows, int columns);

enum class ShareViewStep {
    kGoingOn,
    kRunShell,      // run the shell here, then tell the door it ended
    kDeclineShell,  // a shell nobody here asked for: tell the door it ended, run nothing
    kRefused,       // the door refused this watcher (refusal says why)
    kEnded,         // the door has ended
    kBad,           // a malformed record: the connection ends
};

// Acts on one record from the door after the greeting; appends to draw what the terminal
// must show.
ShareViewStep ShareViewTake(ShareView& view, ShareRecord type, std::string_view payload,
                            std::string& draw);
// The terminal changed size (or must be drawn afresh, as after the shell).
void ShareViewRedraw(ShareView& view, int rows, int columns, std::string& draw);
// A key this watcher's user typed and sent to the door: Alt-D asks for the shell.
void ShareViewTyped(ShareView& view, uint8_t byte, uint8_t scanCode);
