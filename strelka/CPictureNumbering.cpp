#include "strelka/CPictureNumbering.h"

void CPictureNumbering::add(const Picture& picture, const Numbered& numbered)
{
    if (picture.newSequence) {
        flush(numbered);
        ++m_sequence;
    }
    m_waiting.insert({m_sequence, picture.pictureOrderCount, picture.id});
    while (m_waiting.size() > picture.reorderDepth)
        numberFirst(numbered);
}

void CPictureNumbering::flush(const Numbered& numbered)
{
    while (!m_waiting.empty())
        numberFirst(numbered);
    // What comes next is shown after what was numbered, whatever its order count says.
    ++m_sequence;
}

void CPictureNumbering::numberFirst(const Numbered& numbered)
{
    const Waiting first = *m_waiting.begin();
    m_waiting.erase(m_waiting.begin());
    numbered(first.id, ++m_last);
}
