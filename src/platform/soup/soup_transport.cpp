#include "platform/soup/soup_transport.hpp"

#include <libsoup/soup.h>

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/http_rules.hpp"

namespace morvane::soup {

using platform::Error;
using platform::ErrorKind;

namespace {

// The most read from the body at once; each read is handed to the sink as it is.
constexpr gsize kChunkBytes = 64 * 1024;

struct Unref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using Ref = std::unique_ptr<T, Unref>;

// Each call runs its exchange in a main context of its own, pushed as the thread's default for
// the call: libsoup does a session's I/O, and calls back, in the thread-default context of the
// thread that sent the message. Nothing of the exchange is shared with another thread, so the
// automatic check and a manual one may run side by side, and the event loop's context is never
// touched from a worker.
class ThreadContext {
 public:
  ThreadContext() { g_main_context_push_thread_default(context_); }
  ~ThreadContext() {
    // Whatever the finished exchange left queued (closing a connection, say) runs now, while
    // the objects it belongs to can still be reached.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

  [[nodiscard]] GMainContext* get() const { return context_; }

 private:
  GMainContext* context_ = g_main_context_new();
};

// Why an exchange ended before its answer did, when it did.
enum class Stop { kNone, kTotalTime, kIdleTime, kSink };

struct Exchange {
  GMainContext* context = nullptr;
  const platform::BodySink* sink = nullptr;
  Ref<GCancellable> cancellable{g_cancellable_new()};
  Ref<SoupSession> session;
  Ref<SoupMessage> message;
  Ref<GInputStream> body;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kChunkBytes);
  goffset received = 0;
  GSource* total_timer = nullptr;
  GSource* idle_timer = nullptr;
  gint64 idle_us = 0;
  Stop stop = Stop::kNone;
  GError* error = nullptr;
  std::exception_ptr sink_exception;
  bool body_read = false;  // to its end: nothing is left on the connection
  bool finished = false;
};

// A timer whose deadline can be moved later. It fires once; moving it arms it again.
gboolean dispatch_deadline(GSource* source, GSourceFunc callback, gpointer data) {
  g_source_set_ready_time(source, -1);
  return callback(data);
}
GSourceFuncs deadline_funcs = {nullptr, nullptr, &dispatch_deadline, nullptr, nullptr, nullptr};

GSource* start_deadline(Exchange& exchange, gint64 after_us, GSourceFunc on_expiry) {
  GSource* source = g_source_new(&deadline_funcs, sizeof(GSource));
  g_source_set_ready_time(source, g_get_monotonic_time() + after_us);
  g_source_set_callback(source, on_expiry, &exchange, nullptr);
  g_source_attach(source, exchange.context);
  return source;
}

void drop_deadline(GSource*& source) {
  if (source == nullptr) return;
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

void stop_for(Exchange& exchange, Stop why) {
  if (exchange.stop == Stop::kNone) exchange.stop = why;
  // The pending operation then ends with G_IO_ERROR_CANCELLED, and its callback ends the
  // exchange.
  g_cancellable_cancel(exchange.cancellable.get());
}

gboolean on_total_time(gpointer data) {
  stop_for(*static_cast<Exchange*>(data), Stop::kTotalTime);
  return G_SOURCE_CONTINUE;
}

gboolean on_idle_time(gpointer data) {
  stop_for(*static_cast<Exchange*>(data), Stop::kIdleTime);
  return G_SOURCE_CONTINUE;
}

// Bytes arrived: the idle rule counts from here.
void touch(Exchange& exchange) {
  if (exchange.idle_timer != nullptr) {
    g_source_set_ready_time(exchange.idle_timer, g_get_monotonic_time() + exchange.idle_us);
  }
}

void on_network_event(SoupMessage*, GSocketClientEvent event, GIOStream* connection,
                      gpointer data) {
  // libsoup takes a chunked body whose connection closed before its last chunk for a whole one.
  // A TLS peer that ends a connection properly says so first (close_notify); a connection
  // that just stops is a broken transfer, whatever libsoup makes of the body.
  if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING && G_IS_TLS_CONNECTION(connection)) {
    g_tls_connection_set_require_close_notify(G_TLS_CONNECTION(connection), TRUE);
  }
  // Connecting and the TLS handshake come before the first byte of the answer; the peer taking
  // part in them counts as bytes arriving.
  if (event == G_SOCKET_CLIENT_CONNECTED || event == G_SOCKET_CLIENT_TLS_HANDSHAKED) {
    touch(*static_cast<Exchange*>(data));
  }
}

void finish(Exchange& exchange, GError* error) {
  exchange.error = error;
  exchange.finished = true;
}

// libsoup ends a body whose connection closed early as if it were complete: the length the
// answer announced tells a broken transfer from a whole one. (Content coding is off, so the bytes
// counted are the bytes the length counts.)
GError* cut_short(const Exchange& exchange) {
  SoupMessageHeaders* headers = soup_message_get_response_headers(exchange.message.get());
  if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH ||
      soup_message_headers_get_content_length(headers) == exchange.received) {
    return nullptr;
  }
  return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "the body ended early");
}

void on_read(GObject* stream, GAsyncResult* result, gpointer data);

void read_next(Exchange& exchange) {
  g_input_stream_read_async(exchange.body.get(), exchange.buffer.data(), exchange.buffer.size(),
                            G_PRIORITY_DEFAULT, exchange.cancellable.get(), &on_read, &exchange);
}

void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
  auto& exchange = *static_cast<Exchange*>(data);
  GError* error = nullptr;
  const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
  if (count < 0) return finish(exchange, error);
  if (count == 0) {
    exchange.body_read = true;
    return finish(exchange, cut_short(exchange));
  }
  touch(exchange);
  exchange.received += count;
  bool more = false;
  try {
    more = (*exchange.sink)({exchange.buffer.data(), static_cast<std::size_t>(count)});
  } catch (...) {
    // Nothing may unwind through GLib: the exception is thrown again once the exchange is over.
    exchange.sink_exception = std::current_exception();
  }
  if (!more) {
    exchange.stop = Stop::kSink;
    return finish(exchange, nullptr);
  }
  read_next(exchange);
}

void on_sent(GObject* session, GAsyncResult* result, gpointer data) {
  auto& exchange = *static_cast<Exchange*>(data);
  GError* error = nullptr;
  exchange.body.reset(soup_session_send_finish(SOUP_SESSION(session), result, &error));
  if (!exchange.body) return finish(exchange, error);
  touch(exchange);
  const auto status = soup_message_get_status(exchange.message.get());
  // Only a 2xx body is read; any other status is the whole answer.
  if (!common::is_success_status(status)) return finish(exchange, nullptr);
  read_next(exchange);
}

std::expected<int, Error> outcome(const Exchange& exchange) {
  if (exchange.stop == Stop::kSink) {
    return std::unexpected(Error{"stopped by the receiver", ErrorKind::kRefused});
  }
  if (exchange.stop == Stop::kTotalTime) {
    return std::unexpected(Error{"the exchange took too long", ErrorKind::kTimedOut});
  }
  if (exchange.stop == Stop::kIdleTime) {
    return std::unexpected(Error{"no byte arrived in time", ErrorKind::kTimedOut});
  }
  if (exchange.error != nullptr) {
    auto kind = ErrorKind::kFailed;
    if (g_error_matches(exchange.error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) {
      kind = ErrorKind::kRefused;
    } else if (g_error_matches(exchange.error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
      kind = ErrorKind::kTimedOut;
    }
    return std::unexpected(Error{exchange.error->message, kind});
  }
  return static_cast<int>(soup_message_get_status(exchange.message.get()));
}

}  // namespace

std::expected<int, Error> Transport::get(const platform::HttpRequest& request,
                                         const platform::BodySink& sink) {
  if (auto refused = common::refused_before_connecting(request)) {
    return std::unexpected(std::move(*refused));
  }
  ThreadContext context;
  std::expected<int, Error> result;
  std::exception_ptr sink_exception;
  {
    Exchange exchange;
    exchange.context = context.get();
    exchange.sink = &sink;
    exchange.message.reset(soup_message_new(SOUP_METHOD_GET, request.url.c_str()));
    if (!exchange.message) return std::unexpected(Error{"not a URL"});
    // A 3xx is the answer, its Location never requested. Authentication and content coding
    // are left out too, so that what arrives is exactly what the server sent, once.
    soup_message_set_flags(exchange.message.get(), SOUP_MESSAGE_NO_REDIRECT);
    soup_message_headers_replace(soup_message_get_request_headers(exchange.message.get()), "Accept",
                                 request.accept.c_str());
    g_signal_connect(exchange.message.get(), "network-event", G_CALLBACK(&on_network_event),
                     &exchange);
    // The default certificate database (the system trust store) and the system proxy
    // settings; no cookie jar and no cache, since a plain session has neither. Its own socket
    // time-out is off: the two rules below are the only ones.
    exchange.session.reset(soup_session_new_with_options("timeout", 0U, nullptr));
    soup_session_remove_feature_by_type(exchange.session.get(), SOUP_TYPE_AUTH_MANAGER);
    soup_session_remove_feature_by_type(exchange.session.get(), SOUP_TYPE_CONTENT_DECODER);

    // `total_timeout` bounds the whole exchange, from connecting to the last byte.
    // `idle_timeout` counts only the time since a byte last arrived, so a large installer on a
    // slow but live connection completes however long it takes as a whole.
    using std::chrono::microseconds;
    if (request.total_timeout.count() > 0) {
      const auto total_us = std::chrono::duration_cast<microseconds>(request.total_timeout);
      exchange.total_timer = start_deadline(exchange, total_us.count(), &on_total_time);
    }
    if (request.idle_timeout.count() > 0) {
      exchange.idle_us = std::chrono::duration_cast<microseconds>(request.idle_timeout).count();
      exchange.idle_timer = start_deadline(exchange, exchange.idle_us, &on_idle_time);
    }

    soup_session_send_async(exchange.session.get(), exchange.message.get(), G_PRIORITY_DEFAULT,
                            exchange.cancellable.get(), &on_sent, &exchange);
    while (!exchange.finished) g_main_context_iteration(context.get(), TRUE);

    drop_deadline(exchange.total_timer);
    drop_deadline(exchange.idle_timer);
    // Closing a body stream that was not read to its end would read the rest first: the
    // connection is dropped instead, and the rest of another status's body stays unread.
    if (exchange.body && !exchange.body_read) soup_session_abort(exchange.session.get());
    result = outcome(exchange);
    sink_exception = exchange.sink_exception;
    if (exchange.error != nullptr) g_error_free(exchange.error);
  }
  if (sink_exception) std::rethrow_exception(sink_exception);
  return result;
}

}  // namespace morvane::soup
