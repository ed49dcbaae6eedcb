// The sysop's terminal described by its terminfo entry: every string the renderer writes
// is expanded here once, when the console opens.
#include "platform/linux/console_terminfo.h"

#include <curses.h>
#include <term.h>
#undef bell  // term.h names every capability as a macro; this one is a field name below

#include <cstring>

namespace {

bool gLoaded = false;

// A terminfo string as the terminal gets it: padding ("$<5>") removed.
std::string WithoutPadding(const char* value) {
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    std::string out;
    for (const char* p = value; *p != 0; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        out.push_back(*p);
    }
    return out;
}

const char* Raw(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

std::string String(const char* name) {
    return WithoutPadding(Raw(name));
}

std::string Expand(const char* format, int a, int b = 0) {
    if (format == nullptr) return {};
    return WithoutPadding(tiparm(format, a, b));
}

// One string for each count from 1 to a full row, or none when the terminal lacks it.
std::vector<std::string> Counted(const char* name) {
    const char* format = Raw(name);
    std::vector<std::string> out;
    if (format == nullptr) return out;
    out.emplace_back();
    for (int n = 1; n <= kScreenColumns; ++n) out.push_back(Expand(format, n));
    return out;
}

// True when the colours are set by plain ANSI sequences, which can then be combined.
bool AnsiColours(const ConsoleTermCaps& caps) {
    if (caps.colours == 0) return caps.bold == "\x1b[1m" && caps.reverse == "\x1b[7m";
    const bool base = caps.setaf[1] == "\x1b[31m" && caps.setab[1] == "\x1b[41m" &&
                      (caps.blink.empty() || caps.blink == "\x1b[5m");
    return base && (caps.colours < 16 || caps.setaf[9] == "\x1b[91m");
}

void FillCaps(bool utf8, ConsoleTermCaps& caps, TerminfoExtras& extras) {
    caps.utf8 = utf8;
    caps.sgr0 = String("sgr0");
    caps.bold = String("bold");
    caps.blink = String("blink");
    caps.reverse = String("rev");
    caps.civis = String("civis");
    caps.cnorm = String("cnorm");
    caps.clear = String("clear");
    caps.bell = String("bel");
    if (caps.bell.empty()) caps.bell = "\a";
    caps.bce = tigetflag(const_cast<char*>("bce")) > 0;
    const int colours = tigetnum(const_cast<char*>("colors"));
    const char* setaf = Raw("setaf");
    const char* setab = Raw("setab");
    caps.colours = setaf == nullptr || setab == nullptr ? 0
                   : colours >= 16                      ? 16
                   : colours >= 8                       ? 8
                                                        : 0;
    for (int i = 0; i < caps.colours; ++i) caps.setaf[i] = Expand(setaf, i);
    for (int i = 0; i < 8 && caps.colours != 0; ++i) caps.setab[i] = Expand(setab, i);
    const char* cup = Raw("cup");
    caps.cup.clear();
    for (int y = 0; y < kScreenRows; ++y) {
        for (int x = 0; x < kScreenColumns; ++x) caps.cup.push_back(Expand(cup, y, x));
    }
    caps.ech = Counted("ech");
    caps.cuf = Counted("cuf");
    caps.ansiSgr = AnsiColours(caps);
    extras.enter = String("smcup");
    extras.leave = String("rmcup");
    extras.reset = caps.sgr0 + caps.cnorm + extras.leave;
}

}  // namespace

bool ConsoleTerminfoLoad(const char* term, int fd, bool utf8, ConsoleTermCaps& caps,
                         TerminfoExtras& extras) {
    ConsoleTerminfoRelease();
    int error = 0;
    const bool named = term != nullptr && *term != 0;
    if (!(named && setupterm(term, fd, &error) == OK) && setupterm("vt100", fd, &error) != OK) {
        return false;
    }
    gLoaded = true;
    if (Raw("cup") == nullptr) {
        ConsoleTerminfoRelease();
        return false;
    }
    FillCaps(utf8, caps, extras);
    return true;
}

std::string ConsoleTerminfoMove(int row, int column) {
    return gLoaded ? Expand(Raw("cup"), row, column) : std::string();
}

void ConsoleTerminfoRelease() {
    if (!gLoaded) return;
    del_curterm(cur_term);
    gLoaded = false;
}
