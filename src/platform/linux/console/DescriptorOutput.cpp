#include "platform/linux/console/DescriptorOutput.h"

#include <unistd.h>

#include <cerrno>

DescriptorOutput::DescriptorOutput(int descriptor, std::size_t size)
    : descriptor_(descriptor), buffer_(new char[size]), size_(size)
{
    setp(buffer_.get(), buffer_.get() + size_);
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c)
{
    if (!WriteWaiting()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int DescriptorOutput::sync() { return WriteWaiting() ? 0 : -1; }

bool DescriptorOutput::WriteWaiting()
{
    const char* next = pbase();
    bool written = true;
    while (next < pptr()) {
        const ssize_t count = write(descriptor_, next, static_cast<std::size_t>(pptr() - next));
        if (count > 0) {
            next += count;
        } else if (count == 0 || errno != EINTR) {
            written = false;
            break;
        }
    }
    setp(buffer_.get(), buffer_.get() + size_);
    return written;
}
