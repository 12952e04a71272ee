#pragma once

// The controller's warning question answered by the test for this object's lifetime: every
// question is kept and answered No. The dialog that was installed before comes back at the end.

#include "kelvo/scoring/internal/warningDialog.h"

#include <string>
#include <vector>

namespace vtest {

class WarningAnswers {
public:
    WarningAnswers()
        : _previous(kelvo::scoring::installWarningDialog([this](const vcore::str& q) {
              asked.emplace_back(q.getWCStr(), q.len());
              return false;
          }))
    {
    }
    ~WarningAnswers() { kelvo::scoring::installWarningDialog(_previous); }
    WarningAnswers(const WarningAnswers&) = delete;
    WarningAnswers& operator=(const WarningAnswers&) = delete;

    // The questions, in the order they were asked.
    std::vector<std::u16string> asked;

private:
    kelvo::scoring::warningDialog _previous;
};

} // namespace vtest
