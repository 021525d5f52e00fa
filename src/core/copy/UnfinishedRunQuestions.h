#pragma once
// What the desktop program asks about a copy run that did not finish: before a
// run of an output whose journal is there (continue it, start afresh, or
// start nothing), and at start about the journals of the run directory (put
// the package path of one into the path box). The command line decides the
// same with --fresh and names them on standard error instead.

#include <cstddef>
#include <string>
#include <vector>

#include "core/copy/RunJournal.h"
#include "core/ports/ChoiceDialog.h"
#include "core/ports/LogSink.h"

namespace varnel::copy {

// The journal a run of an output would meet.
struct JournalAtOutput {
  enum class State {
    None,        // no journal (or the empty file of a run killed as it began one)
    Fits,        // it may be continued
    DoesNotFit,  // it cannot be: made under other options, or unreadable
  };
  State state = State::None;
  std::string journalPath;
  bool readable = false;          // its head and items could be read
  std::size_t finishedItems = 0;  // the items it holds (when readable)
  std::string reason;             // why it cannot be continued (DoesNotFit)
};

// What a run of `outputPath` whose head is `wanted`, over `rows`, finds beside
// it, judged as the run judges it when it starts (JournalMismatch).
JournalAtOutput InspectJournal(const std::string& outputPath, const JournalHead& wanted,
                               const std::vector<ports::ItemRow>& rows = {});

enum class JournalChoice {
  Continue,     // continue a fitting journal (a run without freshJournal)
  StartAfresh,  // discard it (freshJournal)
  Cancel,       // start nothing
};

// Asks once what to do with the journal found beside `outputPath`: continue /
// start afresh / cancel, naming its finished items; for a journal that cannot
// be continued, says why and offers only start afresh / cancel. Asks nothing
// (Continue) when there is none.
JournalChoice AskAboutJournal(ports::ChoiceDialog& dialog, const std::string& outputPath,
                              const JournalAtOutput& journal);

// The unfinished runs of `folder` at start: each is named in `log`, and the
// newest (the journal written last) is offered for the path box. Its package
// path when the user takes it; empty when there is none or the user declines.
std::string OfferUnfinishedRun(ports::ChoiceDialog& dialog, ports::LogSink& log, const std::string& folder);

}  // namespace varnel::copy
