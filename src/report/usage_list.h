// The daily usage list: the lines of this run's TMXUSE.DAT (see
// engine/switch_on) sent to the screen or a printer.
#pragma once

#include <string>

#include "engine/switch_on.h"
#include "output/report_output.h"
#include "ui/screen.h"

namespace tmx {

// The daily usage list, after FinishUsageFile: clears the screen, sends
// margin + each line of this run's work file; on the screen the any-key
// prompt at row 25, column 50 after every 21 lines and at the end (Esc at
// a prompt inside the list ends it there), on a printer a form feed at the
// end.
void PrintUsageList(Screen& screen, ReportOutput& out, const SwitchOnState& s,
                    const std::string& margin);
// The same list on a printer channel, for the report run without a screen:
// the lines and the form feed the call above sends there.
void PrintUsageList(ReportOutput& out, const SwitchOnState& s,
                    const std::string& margin);

}  // namespace tmx
