// Posts forms over HTTP(S) through Qt's network access, one request at a time. Certificates are
// checked as the mail server's are: against the system's trusted roots, or only against those of
// a trusted certificate file. Redirects are not followed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillon {

enum class HttpFailure {
    None,              // an answer arrived, whatever its status
    HostNotFound,      // the host name did not resolve
    ConnectionRefused, // nothing listens there
    Untrusted,         // TLS: the certificate was not accepted, or the handshake failed
    Failed,            // any other failure of the connection
};

struct HttpReply {
    HttpFailure failure = HttpFailure::None;
    int status = 0;      // the HTTP status, when an answer arrived
    std::string body;    // the answer's body
    std::string problem; // with a failure: what went wrong, in the network library's words
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The fields as application/x-www-form-urlencoded text, every byte but the unreserved ones
// percent-encoded.
std::string FormEncode(const FormFields& fields);

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Only the certificates of this PEM file vouch for servers; with an empty name the system's
    // trusted roots do. False when the file holds no certificate that can be read.
    bool SetTrustedCertificates(const std::string& pemFile);

    // Posts the fields as a form; `done` is called once with the reply, from the event loop,
    // unless Abort or the client's end comes first. A request still running is aborted.
    void PostForm(const std::string& url, const FormFields& fields,
                  std::function<void(const HttpReply&)> done);
    // Drops the running request; its `done` is not called.
    void Abort();

private:
    void OnFinished(QNetworkReply* reply);

    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply* m_reply = nullptr;
    std::function<void(const HttpReply&)> m_done;
    std::string m_tlsProblem;
    struct Trust;
    std::unique_ptr<Trust> m_trust;
};

} // namespace quillon
