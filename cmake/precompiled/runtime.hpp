// The runtime's third-party headers that take the longest to parse (Asio with its
// coroutines, spdlog, fmt), for the targets that link them: the precompiled header
// also carries the inline code these headers use, so a target that does not link
// spdlog, fmt or Asio's system libraries must not take it. Asio's TLS headers stay
// out: they start OpenSSL's initialisation in every file that includes them.
#pragma once

#include "standard.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
