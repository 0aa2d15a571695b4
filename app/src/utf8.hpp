// UTF-8 checks and conversions for texts that come from outside (files, sockets, argv):
// the core's, shared with the settings program.
#pragma once

#include "corvane/core/unicode_text.hpp"
