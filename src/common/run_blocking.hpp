#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <type_traits>
#include <utility>

namespace orvane::common {

// Runs `work` on `pool` and resumes the calling coroutine on its own executor with the result.
// `work` must not throw. Built on async_initiate rather than a coroutine lambda: g++ 12 destroys
// the captures of a lambda coroutine handed to co_spawn twice.
template <class Work>
boost::asio::awaitable<std::invoke_result_t<Work&>> run_blocking(boost::asio::any_io_executor pool,
                                                                  Work work) {
  using Result = std::invoke_result_t<Work&>;
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(Result)>(
      [](auto handler, boost::asio::any_io_executor pool, Work work) {
        auto resume = boost::asio::make_work_guard(handler);
        boost::asio::post(pool, [handler = std::move(handler), resume = std::move(resume),
                                 work = std::move(work)]() mutable {
          Result result = work();
          const auto executor = resume.get_executor();
          boost::asio::dispatch(executor, [handler = std::move(handler),
                                           result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
          });
        });
      },
      boost::asio::use_awaitable, std::move(pool), std::move(work));
}

}  // namespace orvane::common
