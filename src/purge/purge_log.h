// The PURGE entry of the main menu: every log line dated before a typed date
// moves to a file the user names, the others stay in the log, in their order
// (how that is done safely: purge_run.h).
#pragma once

#include "app/app.h"
#include "purge/purge_run.h"

namespace tmx {

// The two prompts, the announcement, RunPurge (through the program's file
// operations), its messages and the any-key prompt; returns to the main menu.
void PurgeLog(App& app);
void PurgeLog(App& app, const PurgeFileOps& ops);

}  // namespace tmx
