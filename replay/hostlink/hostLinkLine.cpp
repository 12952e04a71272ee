#include "replay/hostlink/hostLinkLine.h"

hostLinkLine::hostLinkLine(const vcore::str& line) : m_line(line)
{
    m_fields.splitStr(m_line);
}

// Compared on the field's view, without a copy: a host compares each line with every word.
bool hostLinkLine::is(const char16_t* word) const
{
    return m_fields[0] == word;
}

vcore::str hostLinkLine::text(uint32_t i) const
{
    return i < count() ? vcore::str(m_fields[static_cast<int>(i)]) : vcore::str();
}

int32_t hostLinkLine::integer(uint32_t i) const
{
    return text(i).toLong();
}

double hostLinkLine::real(uint32_t i) const
{
    return text(i).toDouble();
}
