/*
 * Serves the body of a resolved content target for GET and HEAD. serveGet opens the body through
 * openBody, which takes a body the store already holds in memory, reads a small file into memory
 * and offers it to the store, or leaves the file open in fd_; readBody then reads either source
 * alike. serveGet settles the status and range into head_, offset_ and remaining_, then picks one
 * of three senders: sendSmallAnswer, sendFileBody or sendChunk. Each sender advances offset_,
 * remaining_, sent_ and bytes_ as bytes leave, and ends in finishExchange, or in abortConnection
 * when a write fails or the body comes up short.
 */
#pragma once
// A session's content answers: a file body, whole or a range, by one write with its header,
// by sendfile, or in pieces (TLS, throttled, or cut short on purpose).
// Included at the end of HttpSession.h, whose class these are members of.

namespace zumoserver::session {

template <class Stream> int64_t HttpSession<Stream>::openBody(const ContentTarget& target) {
    // A body the store already holds is shared, not read again; fd_ stays unset, so such a body
    // never goes through sendfile.
    if (target.keptBody) {
        keptBody_ = target.keptBody;
        return static_cast<int64_t>(keptBody_->size());
    }
    const int fd = ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC);
    // On failure errno is left as open set it, and serveGet reads it to tell a missing body file
    // (ENOENT) from other failures.
    if (fd < 0)
        return -1;
    fd_.Reset(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw ApiError(500, "internal", "cannot read the content");
    const auto size = static_cast<size_t>(info.st_size);
    // When target.readAt is zero, or the file is over ContentMemory::kBodyLimit, the body is read
    // from fd_ piece by piece as it is sent.
    if (target.readAt == 0 || size > ContentMemory::kBodyLimit)
        return info.st_size;
    auto body = std::make_shared<std::string>(size, '\0');
    if (size > 0 && ::pread(fd, body->data(), size, 0) != ssize_t(size))
        return info.st_size; // changing under us: read from the file as it goes
    // The file also stays open in fd_, so on a plain connection a body past kSmallBody still goes
    // by sendfile.
    keptBody_ = body;
    ctx_.content.keepBody(target, std::move(body));
    return info.st_size;
}

template <class Stream>
ssize_t HttpSession<Stream>::readBody(char* into, size_t size, int64_t offset) {
    // With neither a kept body nor an open file the body is empty, and 0 comes back at once.
    if (!keptBody_)
        return fd_.Get() >= 0 ? ::pread(fd_.Get(), into, size, offset) : 0;
    // An offset past the end is clamped to the size, so the copy is then zero bytes rather than a
    // read past the string.
    const auto from = static_cast<size_t>(std::min<int64_t>(offset, keptBody_->size()));
    const size_t n = std::min(size, keptBody_->size() - from);
    std::memcpy(into, keptBody_->data() + from, n);
    return static_cast<ssize_t>(n);
}

template <class Stream> void HttpSession<Stream>::serveGet(const ContentTarget& target) {
    int64_t size = 0;
    // Only a failed fstat throws here; it is answered as JSON with the error's own status.
    try {
        size = openBody(target);
    } catch (const ApiError& e) {
        return sendJson(e.status(), errorAnswer(e.code(), e.what()));
    }
    if (size < 0) {
        // A file without a body file has no bytes yet; a missing picture is an error.
        if (errno != ENOENT || target.isPicture)
            return sendJson(404, errorAnswer("not_found", "no content"));
        size = 0;
    }
    // The default range is the whole body, {0, size-1}; a Range header may narrow it, or leave it
    // whole when parseGetRange finds nothing to use.
    ByteRange range{0, size - 1};
    unsigned status = 200;
    const auto rangeHeader = request()[http::field::range];
    if (!rangeHeader.empty()) {
        switch (parseGetRange(view(rangeHeader), size, range)) {
        case RangeResult::Satisfiable:
            status = 206;
            break;
        case RangeResult::Unsatisfiable:
            return sendJson(416, errorAnswer("bad_range", "range not satisfiable"),
                            {{http::field::content_range, "bytes */" + std::to_string(size)}});
        case RangeResult::None:
            range = ByteRange{0, size - 1};
            break;
        }
    }
    // head_ is a member rather than a local because the serializer below keeps a reference to it
    // until the header write completes.
    head_ = {};
    head_.result(status);
    head_.version(version_);
    head_.set(http::field::server, "zumoserver");
    head_.set(http::field::content_type, target.contentType);
    head_.set(http::field::accept_ranges, "bytes");
    head_.content_length(static_cast<uint64_t>(range.length()));
    // A range {100, 199} of a 1000-byte body gives "bytes 100-199/1000".
    if (status == 206)
        head_.set(http::field::content_range, "bytes " + std::to_string(range.first) + "-" +
                                                  std::to_string(range.last) + "/" +
                                                  std::to_string(size));
    head_.keep_alive(keepAlive_);
    status_ = static_cast<int>(status);
    offset_ = range.first;
    remaining_ = range.length();
    sent_ = 0;
    const bool isHead = request().method() == http::verb::head;
    // A HEAD sends only the header, so neither the drop fault nor the rate limit applies to it,
    // and dropAfter_ stays empty from resetRequestState.
    if (!isHead) {
        dropAfter_ = ctx_.faults.dropAfterForContent();
        startThrottle();
    }
    timeout(kTransferTimeout);
    // Only an uncut, full-speed GET body of at most kSmallBody (15 KiB) takes the one-write path;
    // a HEAD never does, since its body must stay out.
    if (!isHead && !dropAfter_ && !rate_ && remaining_ <= kSmallBody)
        return sendSmallAnswer();
    headSerializer_.emplace(head_);
    http::async_write_header(stream_, *headSerializer_,
                             [self = self(), isHead](beast::error_code ec, size_t) {
                                 if (ec)
                                     return self->abortConnection();
                                 if (isHead)
                                     return self->finishExchange();
                                 // sendfile needs an open file and a plain socket; TLS, a body
                                 // held only in memory, a drop fault or a rate limit falls back to
                                 // sendChunk's pieces.
                                 if constexpr (!kTls) {
                                     if (!self->dropAfter_ && !self->rate_ && self->fd_.Get() >= 0)
                                         return self->sendFileBody();
                                 }
                                 self->sendChunk();
                             });
}

template <class Stream> void HttpSession<Stream>::sendSmallAnswer() {
    // The header as Beast's serializer writes it (status line, then the fields as set), with
    // the body after it in the same buffer: one write, one TLS record, and none of the
    // serializer's work per piece.
    const auto size = static_cast<size_t>(remaining_);
    std::string head;
    head.reserve(256);
    // Version 11 becomes "HTTP/1.1": the tens digit, a dot, then the units digit.
    const unsigned version = head_.version();
    head.append("HTTP/").append(1, char('0' + version / 10)).append(1, '.');
    head.append(1, char('0' + version % 10)).append(1, ' ');
    head.append(std::to_string(head_.result_int())).append(1, ' ');
    head.append(view(head_.reason())).append("\r\n");
    for (const auto& field : head_)
        head.append(view(field.name_string()))
            .append(": ")
            .append(view(field.value()))
            .append("\r\n");
    head.append("\r\n");
    ensureChunk(head.size() + size);
    std::memcpy(chunk_.data(), head.data(), head.size());
    // A file reads short only at its end: a body that shrank under us cannot keep the promised
    // length.
    if (size > 0 && readBody(chunk_.data() + head.size(), size, offset_) != ssize_t(size))
        return abortConnection();
    net::async_write(stream_, net::buffer(chunk_.data(), head.size() + size),
                     [self = self()](beast::error_code ec, size_t) {
                         if (ec)
                             return self->abortConnection();
                         // bytes_ counts only the body here, not the header; the log line is
                         // written in finishExchange, after the answer has left.
                         self->bytes_ += self->remaining_;
                         self->ctx_.faults.noteSentBytes(self->remaining_);
                         self->finishExchange();
                     });
}

template <class Stream> void HttpSession<Stream>::sendFileBody() {
    auto& socket = beast::get_lowest_layer(stream_).socket();
    boost::system::error_code ec;
    // Non-blocking, so sendfile returns EAGAIN when the socket buffer is full instead of holding
    // this thread.
    socket.native_non_blocking(true, ec);
    int64_t movedNow = 0;
    while (remaining_ > 0) {
        if (movedNow >= int64_t(64) << 20) // give other connections on this thread a turn
            return net::post(stream_.get_executor(), [self = self()] { self->sendFileBody(); });
        // sendfile advances only this local copy; offset_ moves by the count it returns, further
        // down.
        off_t offset = offset_;
        // At most 16 MiB per call; a short count just goes round the loop again.
        const ssize_t n = ::sendfile(socket.native_handle(), fd_.Get(), &offset,
                                     static_cast<size_t>(std::min<int64_t>(remaining_, 16 << 20)));
        if (n < 0 && errno == EINTR)
            continue;
        // A full socket waits until it can be written; if no progress comes within
        // kTransferTimeout, the body timer cancels the socket, the wait fails and the connection
        // is aborted.
        if (n < 0 && errno == EAGAIN) {
            armBodyTimer();
            return socket.async_wait(tcp::socket::wait_write,
                                     [self = self()](beast::error_code wec) {
                                         self->bodyTimer_.cancel();
                                         if (wec)
                                             return self->abortConnection();
                                         self->sendFileBody();
                                     });
        }
        if (n <= 0) // the peer left, or the body shrank under us
            return abortConnection();
        offset_ += n;
        remaining_ -= n;
        sent_ += n;
        bytes_ += n;
        ctx_.faults.noteSentBytes(n);
        movedNow += n;
    }
    finishExchange();
}

// Sends the body one piece per async write, calling itself from each completion until remaining_
// reaches zero.
template <class Stream> void HttpSession<Stream>::sendChunk() {
    if (remaining_ == 0)
        return finishExchange();
    // Paced by sent_: at 100000 bytes per second chunkSize gives 10000-byte pieces, and the piece
    // after the first 10000 bytes is due 0.1 s after throttleStart_.
    if (throttled(sent_, [](HttpSession& s) { s.sendChunk(); }))
        return;
    size_t n = static_cast<size_t>(std::min<int64_t>(remaining_, chunkSize()));
    // The drop fault lets exactly *dropAfter_ body bytes out, then aborts: with dropAfter_ at 1500
    // and 10000-byte pieces, one 1500-byte piece leaves and the next call finds nothing allowed.
    if (dropAfter_) {
        const int64_t allowed = *dropAfter_ - sent_;
        if (allowed <= 0)
            return abortConnection();
        n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), allowed));
    }
    ensureChunk(n);
    // n is cut again to what the buffer holds.
    n = std::min(n, chunk_.size());
    const ssize_t got = readBody(chunk_.data(), n, offset_);
    if (got <= 0) // the body shrank under us: the promised length cannot be kept
        return abortConnection();
    // The stream time-out is reset for each piece, so kTransferTimeout bounds one write, not the
    // whole body.
    timeout(kTransferTimeout);
    net::async_write(stream_, net::buffer(chunk_.data(), static_cast<size_t>(got)),
                     [self = self()](beast::error_code ec, size_t written) {
                         if (ec)
                             return self->abortConnection();
                         self->offset_ += static_cast<int64_t>(written);
                         self->remaining_ -= static_cast<int64_t>(written);
                         self->sent_ += static_cast<int64_t>(written);
                         self->bytes_ += static_cast<int64_t>(written);
                         self->ctx_.faults.noteSentBytes(static_cast<int64_t>(written));
                         self->sendChunk();
                     });
}

} // namespace zumoserver::session
