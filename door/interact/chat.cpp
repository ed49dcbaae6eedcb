// Chat mode (not yet built: F10 does nothing).
#include "door/interact/chat.h"

void RunChat() {}
void RepaintFromCopy(const uint8_t*, int16_t, int16_t, int16_t, int16_t) {}
void ChatScrollArea(int16_t) {}
std::string ChatWrapWord(const std::string&, uint8_t) { return {}; }
void ChatPutWrapped(uint8_t) {}
