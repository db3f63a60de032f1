#pragma once
// A session's content uploads: the body read into an upload file of its own (spliced on plain
// connections), then put in place by a worker.
// Included at the end of HttpSession.h, whose class these are members of.

namespace zumoserver::session {

template <class Stream> void HttpSession<Stream>::beginPut(const Route& route) {
    const auto& req = request();
    const auto rangeHeader = req[http::field::range];
    std::optional<PutRange> range;
    if (!rangeHeader.empty()) {
        range = parsePutRange(view(rangeHeader));
        if (!range)
            return sendJson(400, errorAnswer("bad_range", "malformed Range"), {}, true);
    }
    const auto length = parser_->content_length();
    const int64_t max = ctx_.options.maxUploadBytes;
    const int64_t start = range ? range->start : 0;
    if (range && range->last &&
        (!length || static_cast<int64_t>(*length) != *range->last - start + 1))
        return sendJson(400, errorAnswer("bad_range", "the body must fill the range"), {}, true);
    if (start > max || (length && static_cast<int64_t>(*length) > max - start))
        return sendJson(413, errorAnswer("too_large", "body too large"), {}, true);
    // (A small body needs no look at the disk first: its write fails the same way.)
    if (length && static_cast<int64_t>(*length) > kSmallBody &&
        static_cast<int64_t>(*length) > ctx_.blobs.freeBytes())
        return sendJson(507, errorAnswer("no_space", "not enough disk space"), {}, true);
    // A body of unknown length (chunked) may not carry the end past the limit either.
    parser_->body_limit(static_cast<uint64_t>(max - start));
    putStart_ = start;
    putOpenEnded_ = range && !range->last;
    putWhole_ = !range;
    resolveThen(route, true, [](HttpSession& s, const ContentTarget& t) { s.openPutTarget(t); });
}

template <class Stream> void HttpSession<Stream>::openPutTarget(const ContentTarget& target) {
    putTarget_ = target;
    // The service's capacity holds for the end the body reaches, known now or as it comes.
    const auto length = parser_->content_length();
    if (putStart_ + static_cast<int64_t>(length.value_or(0)) > target.room)
        return sendJson(507, errorAnswer("no_space", "the service is full"), {}, true);
    putFull_ = target.room < ctx_.options.maxUploadBytes;
    if (putFull_)
        parser_->body_limit(static_cast<uint64_t>(target.room - putStart_));
    // The body goes to a file of its own, which reaches the item's body only when complete:
    // a broken-off upload leaves the body and its recorded size as they were.
    const int fd = ctx_.blobs.createUploadFile(target.serviceId, target.itemId, tempPath_);
    if (fd < 0)
        return sendJson(500, errorAnswer("storage", "cannot store the body"), {}, true);
    fd_.Reset(fd);
    writeOffset_ = 0;
    received_ = 0;
    dropAfter_ = ctx_.faults.dropAfterForContent();
    startThrottle();
    inBody_ = true;
    watchBodyRate();
    const auto expect = request()[http::field::expect];
    if (beast::iequals(expect, "100-continue")) {
        auto cont =
            std::make_shared<http::response<http::empty_body>>(http::status::continue_, version_);
        timeout(kTransferTimeout);
        return http::async_write(stream_, *cont,
                                 [self = self(), cont](beast::error_code ec, size_t) {
                                     if (ec)
                                         return self->abortConnection();
                                     self->readBody();
                                 });
    }
    readBody();
}

template <class Stream> void HttpSession<Stream>::readBody() {
    const bool direct = !parser_->chunked() && parser_->content_length().has_value();
    const int64_t declared = direct ? static_cast<int64_t>(*parser_->content_length()) : 0;
    if (direct ? received_ >= declared : parser_->is_done())
        return bodyDone();
    if (throttled(received_, [](HttpSession& s) { s.readBody(); }))
        return;
    int64_t room = static_cast<int64_t>(chunkSize());
    if (direct)
        room = std::min(room, declared - received_);
    if (dropAfter_) {
        const int64_t allowed = *dropAfter_ - received_;
        if (allowed <= 0)
            return abortConnection();
        room = std::min(room, allowed);
    }
    if constexpr (!kTls) {
        // Memory and the splice pipe are taken only once bytes are there to move: a client
        // that holds a body back holds nothing but its socket and upload file.
        if (buffer_.size() == 0 && !bytesWaiting_)
            return awaitBytes();
    }
    bytesWaiting_ = false;
    room_ = static_cast<size_t>(room);
    timeout(kTransferTimeout);
    if (direct) {
        if (buffer_.size() > 0) { // body bytes that arrived with the header
            ensureChunk(buffer_.size());
            const size_t n = net::buffer_copy(net::buffer(chunk_.data(), room_), buffer_.data());
            buffer_.consume(n);
            return storeBody(n);
        }
        if constexpr (!kTls) {
            // (A small body is read as it is: a pipe would cost more than the copy.)
            if (!dropAfter_ && !rate_ && declared > kSmallBody && spliceReady())
                return spliceBody(declared);
        }
        ensureChunk(bytesAvailable());
        return stream_.async_read_some(net::buffer(chunk_.data(), room_),
                                       [self = self()](beast::error_code ec, size_t n) {
                                           if (ec)
                                               return self->abortConnection();
                                           self->storeBody(n);
                                       });
    }
    ensureChunk(bytesAvailable());
    auto& body = request().body();
    body.data = chunk_.data();
    body.size = room_;
    http::async_read(stream_, buffer_, *parser_,
                     [self = self()](beast::error_code ec, size_t) { self->onBodyRead(ec); });
}

template <class Stream> void HttpSession<Stream>::awaitBytes() {
    armBodyTimer();
    beast::get_lowest_layer(stream_).socket().async_wait(tcp::socket::wait_read,
                                                         [self = self()](beast::error_code ec) {
                                                             self->bodyTimer_.cancel();
                                                             if (ec)
                                                                 return self->abortConnection();
                                                             self->bytesWaiting_ = true;
                                                             self->readBody();
                                                         });
}

template <class Stream> bool HttpSession<Stream>::spliceReady() {
    if (pipe_[0] >= 0)
        return true;
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return false;
    }
    ::fcntl(pipe_[1], F_SETPIPE_SZ, static_cast<int>(kChunk));
    return true;
}

template <class Stream> void HttpSession<Stream>::closePipe() {
    for (int& fd : pipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

template <class Stream> void HttpSession<Stream>::spliceBody(int64_t declared) {
    auto& socket = beast::get_lowest_layer(stream_).socket();
    boost::system::error_code ec;
    socket.native_non_blocking(true, ec);
    int64_t movedNow = 0;
    while (received_ < declared) {
        // Give other connections on this thread a turn now and then.
        if (movedNow >= int64_t(16) << 20)
            return net::post(stream_.get_executor(),
                             [self = self(), declared] { self->spliceBody(declared); });
        const auto want = static_cast<size_t>(std::min<int64_t>(kChunk, declared - received_));
        const ssize_t n = ::splice(socket.native_handle(), nullptr, pipe_[1], nullptr, want,
                                   SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            armBodyTimer();
            return socket.async_wait(tcp::socket::wait_read,
                                     [self = self(), declared](beast::error_code wec) {
                                         self->bodyTimer_.cancel();
                                         if (wec)
                                             return self->abortConnection();
                                         self->spliceBody(declared);
                                     });
        }
        if (n <= 0) // the peer left, or the socket failed
            return abortConnection();
        for (ssize_t left = n; left > 0;) {
            loff_t offset = writeOffset_;
            const ssize_t m = ::splice(pipe_[0], nullptr, fd_.Get(), &offset,
                                       static_cast<size_t>(left), SPLICE_F_MOVE);
            if (m < 0 && errno == EINTR)
                continue;
            if (m <= 0) {
                const bool full = m < 0 && (errno == ENOSPC || errno == EDQUOT);
                closePipe(); // it may still hold bytes of this body
                cleanUpPut();
                return sendJson(full ? 507 : 500, errorAnswer("storage", "cannot store the body"),
                                {}, true);
            }
            left -= m;
            writeOffset_ += m;
        }
        received_ += n;
        bytes_ += n;
        ctx_.faults.noteBodyBytes(n);
        movedNow += n;
    }
    bodyDone();
}

template <class Stream> void HttpSession<Stream>::onBodyRead(beast::error_code ec) {
    if (ec == http::error::need_buffer)
        ec = {};
    if (ec == http::error::body_limit)
        return putFull_ ? refusePut(507, errorAnswer("no_space", "the service is full"))
                        : refusePut(413, errorAnswer("too_large", "body too large"));
    if (ec == http::error::buffer_overflow)
        return refusePut(400, errorAnswer("bad_request", "chunk header or trailer too long"));
    if (ec && ec.category() == http::make_error_code(http::error::bad_chunk).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message)
        return refusePut(400, errorAnswer("bad_request", "malformed chunked body"));
    if (ec)
        return abortConnection();
    storeBody(room_ - request().body().size);
}

template <class Stream> void HttpSession<Stream>::storeBody(size_t got) {
    if (!zumo::PWriteAll(fd_.Get(), chunk_.data(), got, writeOffset_)) {
        const bool full = errno == ENOSPC || errno == EDQUOT;
        cleanUpPut();
        return sendJson(full ? 507 : 500, errorAnswer("storage", "cannot store the body"), {},
                        true);
    }
    writeOffset_ += static_cast<int64_t>(got);
    received_ += static_cast<int64_t>(got);
    bytes_ += static_cast<int64_t>(got);
    ctx_.faults.noteBodyBytes(static_cast<int64_t>(got));
    readBody();
}

template <class Stream> void HttpSession<Stream>::bodyDone() {
    fd_.Reset();
    endBody();
    if (putWhole_ && writeOffset_ <= kSmallBody && finishPutAtOnce())
        return;
    const int64_t truncateAt = putOpenEnded_ ? putStart_ + received_ : -1;
    const int64_t rangeStart = putWhole_ ? -1 : putStart_;
    net::post(ctx_.workers, [self = self(), target = putTarget_, temp = tempPath_,
                             written = writeOffset_, rangeStart, truncateAt] {
        ApiAnswer answer;
        std::string oldBody;
        try {
            answer.body = self->ctx_.content.finishPut(target, temp, written, rangeStart,
                                                       truncateAt, oldBody);
        } catch (const ApiError& e) {
            answer = ApiAnswer{e.status(), errorAnswer(e.code(), e.what())};
        } catch (const std::exception&) {
            answer = ApiAnswer{500, errorAnswer("internal", "internal error")};
        }
        net::post(self->stream_.get_executor(), [self, answer = std::move(answer)]() mutable {
            self->tempPath_.clear(); // finishPut owns it now
            self->sendJson(answer.status, std::move(answer.body));
        });
        if (!oldBody.empty())
            ::unlink(oldBody.c_str()); // after the answer is on its way
    });
}

template <class Stream> bool HttpSession<Stream>::finishPutAtOnce() {
    std::string oldBody;
    std::string answer;
    int status = 200;
    try {
        auto done = ctx_.content.tryFinishPut(putTarget_, tempPath_, writeOffset_, oldBody);
        if (!done)
            return false;
        answer = std::move(*done);
    } catch (const ApiError& e) {
        status = e.status();
        answer = errorAnswer(e.code(), e.what());
    } catch (const std::exception&) {
        status = 500;
        answer = errorAnswer("internal", "internal error");
    }
    tempPath_.clear(); // in place, or left as the mark of a body whose size was not recorded
    sendJson(status, std::move(answer));
    // The answer is on its way (a write is tried at once); the old body, as small as the new
    // one, goes now.
    if (!oldBody.empty())
        ::unlink(oldBody.c_str());
    return true;
}

template <class Stream> void HttpSession<Stream>::refusePut(int status, std::string body) {
    cleanUpPut();
    sendJson(status, std::move(body), {}, true);
}

template <class Stream> void HttpSession<Stream>::cleanUpPut() {
    endBody();
    fd_.Reset();
    ctx_.content.abandonPut(tempPath_);
    tempPath_.clear();
}

} // namespace zumoserver::session
