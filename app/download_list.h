// The download screen: DALK.TXT sent by the external transfer program DSZ.COM.
#pragma once

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/bbs_table.h"

constexpr const char* kTransferProgram = "DSZ.COM";
// The download screen, for ANSI and for plain-text callers.
constexpr const char* kDownloadScreenAnsi = "DALKFTP.ANS";
constexpr const char* kDownloadScreenPlain = "DALKFTP.ASC";

// The download screen (menu "3"/"W"): writes DALK.TXT first when this run has not yet
// done so, then runs DSZ.COM for each protocol key until "-" or the end of the minutes.
// Sets quitRequested when no minutes are left on return.
void DownloadList(BbsTable& table, AppState& app);

// The command tail for a key (upper case): "port N speed S" and the protocol command;
// a key outside the protocol table gives the tail without a protocol command.
std::string TransferTail(char key);

// Runs the transfer program with the tail split at blanks on the caller's line (handed
// over, or relayed when the line speaks telnet) and the local console handed over.
void RunTransfer(const std::string& program, const std::string& tail);
