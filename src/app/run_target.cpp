/*
 * Routes a run's text to the console or the printer; the null test comes first because a run may
 * have no screen.
 */
#include "app/run_target.h"

#include "app/app.h"

namespace tmx {

RunTarget TargetOf(App& app) {
  // Screen, output, cfg and htmlFile are borrowed from app, so the target must not outlive it.
  return RunTarget{&app.screen,       app.output, app.cfg,
                   app.htmlFile,      app.files,  app.scanThreads,
                   app.scanChunkBytes};
}

void TargetLine(RunTarget& t, std::string_view line) {
  if (t.screen != nullptr && IsScreen(t.output)) {
    SendLine(*t.screen, t.output, std::string(line));
    return;
  }
  PrintLine(t.output, line);
}

void TargetPart(RunTarget& t, std::string_view text) {
  if (t.screen != nullptr && IsScreen(t.output)) {
    SendPart(*t.screen, t.output, text);
    return;
  }
  PrintPart(t.output, text);
}

int TargetPollKey(RunTarget& t) {
  return t.screen != nullptr ? PollKey(*t.screen) : 0;
}

}  // namespace tmx
