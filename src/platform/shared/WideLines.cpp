#include "platform/shared/WideLines.h"

#include <algorithm>

namespace {

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

WideLines::WideLines() { setp(units_, units_ + Room); }

void WideLines::TieTo(std::ostream& narrow) { narrow.tie(&followsStream_); }

WideLines::int_type WideLines::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    wchar_t* end = AfterLastLineEnd();
    if (end == pbase()) {
        end = pptr();
        if (IsHighSurrogate(end[-1])) --end;
    }
    if (!PassUpTo(end)) return traits_type::eof();
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int WideLines::sync()
{
    const bool passed = PassUpTo(pptr()) && !lost_;
    lost_ = false;
    return passed && FlushDestination() ? 0 : -1;
}

int WideLines::NarrowTextFollows::sync()
{
    lines_.DropUnfinishedLine();
    return 0;
}

wchar_t* WideLines::AfterLastLineEnd() const
{
    wchar_t* end = pptr();
    while (end != pbase() && end[-1] != L'\n') --end;
    return end;
}

bool WideLines::PassUpTo(wchar_t* end)
{
    const bool passed = end == pbase() || Pass(std::wstring_view(pbase(), static_cast<std::size_t>(end - pbase())));
    wchar_t* const rest = std::copy(end, pptr(), units_);
    setp(units_, units_ + Room);
    pbump(static_cast<int>(rest - units_));
    return passed;
}

void WideLines::DropUnfinishedLine()
{
    if (pptr() == pbase()) return;
    if (!PassUpTo(AfterLastLineEnd())) lost_ = true;
    setp(units_, units_ + Room);
}
