#pragma once

#include "fenrow/dv/dvFile.h"

namespace vvideo {

// The writer's .dv file. The frame store sets the frame size, opens the file, and then writes
// whole records of alignSize(frame size + 8) bytes from memory of its own, committing them with
// flush() now and then.
class dvRecFile : public dvFile {
public:
    dvRecFile();
    ~dvRecFile() override;

    // Creates the file anew (an old one is emptied) for unbuffered writing, readable by others
    // meanwhile, and takes the alignment of its volume. A null name takes the stored one.
    bool open(const char16_t* name) override;
};

} // namespace vvideo
