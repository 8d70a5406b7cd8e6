#pragma once
// An owner for a file descriptor.

#include <unistd.h>

#include "platform/Owner.h"

using Descriptor = Owner<int, decltype(&::close), ::close, EmptyIs<-1>>;
