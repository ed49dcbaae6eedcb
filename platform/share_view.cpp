// The watcher's view of a door.
#include "platform/share_view.h"

#include "platform/share_cells.h"

// Turns a door's records into changes of a local screen copy and into steps for the caller to
// carry out. Starting comes first, as it blanks the copy and sets the capabilities later drawing
// uses. Records and typed keys then meet in two shared flags, keyboard and shellAsked, which
// together decide whether a shell may run.
void ShareViewStart(ShareView& view, bool utf8, int rows, int columns) {
    view.copy = ConsoleBlankScreen();
    ConsoleRenderInvalidate(view.render);
    view.caps = ConsoleAnsiCaps(utf8, 16);
    view.rows = rows;
    view.columns = columns;
    view.keyboard = false;
    view.shellAsked = false;
    view.refusal.clear();
}

ShareViewStep ShareViewTake(ShareView& view, ShareRecord type, std::string_view payload,
                            std::string& draw) {
    switch (type) {
        case ShareRecord::kCells: {
            bool bell = false;
            // Returning before the render keeps a half-applied copy off the terminal.
            if (!ShareApplyCells(payload, view.copy, bell)) return ShareViewStep::kBad;
            ConsoleRender(view.caps, view.copy, view.rows, view.columns, bell, view.render, draw);
            return ShareViewStep::kGoingOn;
        }
        case ShareRecord::kRole: {
            const bool keyboard = payload == std::string_view("\1", 1);
            // A change of role drops a pending Alt-D, so a request made under an earlier role
            // cannot start a shell later; the same role told again keeps it.
            if (keyboard != view.keyboard) view.shellAsked = false;
            view.keyboard = keyboard;
            return ShareViewStep::kGoingOn;
        }
        case ShareRecord::kShell:
            if (!view.keyboard || !view.shellAsked) return ShareViewStep::kDeclineShell;
            // One Alt-D pays for one shell: a second kShell without a new key press is declined.
            view.shellAsked = false;
            return ShareViewStep::kRunShell;
        case ShareRecord::kRefused:
            view.refusal = ShareShownText(payload);
            return ShareViewStep::kRefused;
        case ShareRecord::kEnded: return ShareViewStep::kEnded;
        default: return ShareViewStep::kGoingOn;  // a hello or who is on, told again
    }
}

void ShareViewRedraw(ShareView& view, int rows, int columns, std::string& draw) {
    view.rows = rows;
    view.columns = columns;
    ConsoleRenderInvalidate(view.render);
    ConsoleRender(view.caps, view.copy, view.rows, view.columns, false, view.render, draw);
}

void ShareViewTyped(ShareView& view, uint8_t byte, uint8_t scanCode) {
    if (view.keyboard && byte == 0 && scanCode == kScanAltD) view.shellAsked = true;
}
