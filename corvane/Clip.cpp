/*
 * Stores the values of one clip and reports whether each store changed anything, which lets
 * ClipList emit signals and add undo steps for real changes only.
 */
#include "corvane/Clip.h"

namespace {

template <typename T>
bool change(T& member, const T& value)
{
    // Storing 100 over 100 answers false and writes nothing.
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

bool Clip::setIn(FrameCount frame)
{
    return change(trimIn, frame);
}

bool Clip::setOut(FrameCount frame)
{
    return change(trimOut, frame);
}

bool Clip::setName(const QString& name)
{
    return change(elementName, name);
}

bool Clip::setReview(bool review)
{
    return change(underReview, review);
}

void Clip::clear()
{
    elementName.clear();
    underReview = false;
    clearTrims();
}

void Clip::clearTrims()
{
    trimIn = 0;
    trimOut = 0;
}

void registerClip()
{
    qRegisterMetaType<Clip>("Clip");
}
