#pragma once

// A mark-list service on 127.0.0.1 inside the test process, with one route per way the
// real service (or whatever stands in front of it) can answer.

#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace tervane::testing {

inline const std::string kMarkLines = "  1.  AB1234 A 1 ..... N392312 W0773412 .....  STATION ONE\r\n"
                                      "  2.  AB1235 B 2 ..... N392313 W0773413 .....  STATION TWO\r\n";
inline const std::string kUser = "surveyor";
inline const std::string kPassword = "s3cret";
// Basic credentials of kUser:kPassword.
inline const std::string kGoodAuthorization = "Basic c3VydmV5b3I6czNjcmV0";
inline const std::string kBasicRefusal = "Sign in first"; // no "Unauthorized" in it
inline const std::string kServicePageRefusal = "<html><h1>Unauthorized</h1></html>";

class LocalMarkServer {
public:
    LocalMarkServer()
    {
        const struct {
            const char* path;
            int status;
            std::string body;
            const char* type;
        } fixed[] = {
            {"/marks", 200, kMarkLines, "text/plain"},
            // Bytes that are not UTF-8 must come back untouched.
            {"/latin1", 200, "  1.  AB1234 \xB0\xE9\r\n", "text/plain; charset=ISO-8859-1"},
            // The service's own refusal: a 200 page that names itself.
            {"/refusal-page", 200, kServicePageRefusal, "text/html"},
            {"/refusal-page-incomplete", 200, kServicePageRefusal + "INPUT INCOMPLETE", "text/html"},
            {"/empty", 200, "", "text/plain"},
            {"/incomplete", 200, "INPUT INCOMPLETE\n", "text/plain"},
            {"/error500", 500, "<h1>Software error</h1>", "text/html"},
            {"/input-error-400", 400, "INPUT ERROR: no such county\n", "text/plain"},
        };
        for (const auto& answer : fixed) {
            m_server.Get(answer.path, [answer](const httplib::Request&, httplib::Response& res) {
                res.status = answer.status;
                res.set_content(answer.body, answer.type);
            });
        }
        m_server.Get("/basic", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string given = req.get_header_value("Authorization");
            if (!given.empty())
                ++authorizationsSeen;
            if (given == kGoodAuthorization) {
                res.set_content(kMarkLines, "text/plain");
                return;
            }
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"marks\"");
            res.set_content(kBasicRefusal, "text/plain");
        });
        m_server.Get("/redirect",
                     [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/marks"); });
        m_server.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(bigBytes, 'x'), "text/plain");
        });
        // No Content-Length: only counting while reading can catch it.
        m_server.Get("/big-chunked", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
                if (offset >= bigBytes) {
                    sink.done();
                    return true;
                }
                const std::string piece(1024, 'x');
                return sink.write(piece.data(), piece.size());
            });
        });
        // Sends for as long as the client reads, without a length: only counting while
        // reading can stop it. Not a text type, so the server does not compress it.
        m_server.Get("/endless-chunked", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t offset, httplib::DataSink& sink) {
                                                 if (m_stopping || offset >= kEndlessBytes) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 const std::string piece(64 * 1024, 'x');
                                                 return sink.write(piece.data(), piece.size());
                                             });
        });
        // One byte every 100 ms, for at most 10 s: never silent for long, never done soon.
        m_server.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t offset, httplib::DataSink& sink) {
                                                 if (m_stopping || offset >= 100) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                                 return sink.write(" ", 1);
                                             });
        });
        // Bodies labelled gzip: bigBytes of marks, plain text, a cut gzip stream, and a
        // small stream that unpacks to bombBytes.
        const struct {
            const char* path;
            std::function<std::string()> body;
        } gzipped[] = {
            {"/gzip-big", [this] { return Gzip(std::string(bigBytes, 'x')); }},
            {"/gzip-mislabelled", [] { return kMarkLines + kMarkLines + kMarkLines; }},
            {"/gzip-corrupt", [] { return Gzip(kMarkLines).substr(0, 20) + "not deflate at all"; }},
            {"/gzip-bomb", [this] { return Gzip(std::string(bombBytes, '\0')); }},
        };
        for (const auto& answer : gzipped) {
            m_server.Get(answer.path, [answer](const httplib::Request&, httplib::Response& res) {
                res.set_header("Content-Encoding", "gzip");
                res.set_content(answer.body(), "application/octet-stream");
            });
        }
        // A redirect to wherever awayUrl points, another origin in the tests.
        m_server.Get("/redirect-away",
                     [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(awayUrl); });
        m_server.Get("/redirect-basic",
                     [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/basic"); });
        // Promises 1000 bytes, sends 10 and hangs up.
        m_server.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("  1.  AB12", 10);
                return false;
            });
        });
        port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 500 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    ~LocalMarkServer()
    {
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }

    LocalMarkServer(const LocalMarkServer&) = delete;
    LocalMarkServer& operator=(const LocalMarkServer&) = delete;

    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    int port = 0;
    std::size_t bigBytes = 64 * 1024;
    std::size_t bombBytes = 64 * 1024 * 1024;
    std::string awayUrl;
    std::atomic<int> authorizationsSeen{0};

    // `text` as a gzip stream.
    static std::string Gzip(const std::string& text)
    {
        z_stream stream{};
        constexpr int kGzipWindowBits = 15 + 16;
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 9, Z_DEFAULT_STRATEGY);
        std::string packed(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        stream.avail_in = static_cast<uInt>(text.size());
        stream.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_out = static_cast<uInt>(packed.size());
        deflate(&stream, Z_FINISH);
        packed.resize(stream.total_out);
        deflateEnd(&stream);
        return packed;
    }

private:
    static constexpr std::size_t kEndlessBytes = std::size_t{8} << 30; // a bound, never reached
    std::atomic<bool> m_stopping{false};
    httplib::Server m_server;
    std::thread m_thread;
};

// A socket that completes the connection and then never reads or answers.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_socket); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port = 0;

private:
    int m_socket = -1;
};

// A port on which nothing listens: bound once to learn a free number, then released.
inline int ClosedPort()
{
    const SilentServer borrowed;
    return borrowed.port;
}

} // namespace tervane::testing
