#include "platform/Keyring.h"

#include <QObject>
#include <qt6keychain/keychain.h>

#include <utility>

namespace quillon {

// Jobs report to this object: once it is gone, nothing reports to a caller that went with it.
struct SystemKeyring::Replies : QObject {};

namespace {

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

KeyringReply ReplyOf(const QKeychain::Job& job) {
    KeyringReply reply;
    switch (job.error()) {
    case QKeychain::NoError:
        reply.status = KeyringReply::Status::Done;
        break;
    case QKeychain::EntryNotFound:
        reply.status = KeyringReply::Status::NotFound;
        break;
    default:
        reply.status = KeyringReply::Status::Unreachable;
        reply.problem = job.errorString().toStdString();
        break;
    }
    return reply;
}

// Starts the job; it deletes itself once it has reported.
template <class Job, class OnFinished>
void Start(Job* job, const std::string& account, QObject* context, OnFinished onFinished) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(ToQString(account));
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [job, onFinished = std::move(onFinished)] { onFinished(*job); });
    job->start();
}

} // namespace

SystemKeyring::SystemKeyring() : m_replies(std::make_unique<Replies>()) {}

SystemKeyring::~SystemKeyring() = default;

void SystemKeyring::Read(const std::string& account, Done done) {
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kServiceName));
    Start(job, account, m_replies.get(), [done = std::move(done)](QKeychain::Job& finished) {
        KeyringReply reply = ReplyOf(finished);
        if (reply.status == KeyringReply::Status::Done) {
            reply.secret =
                static_cast<QKeychain::ReadPasswordJob&>(finished).binaryData().toStdString();
        }
        done(reply);
    });
}

void SystemKeyring::Write(const std::string& account, const std::string& secret, Done done) {
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kServiceName));
    job->setBinaryData(QByteArray(secret.data(), static_cast<qsizetype>(secret.size())));
    Start(job, account, m_replies.get(),
          [done = std::move(done)](QKeychain::Job& finished) { done(ReplyOf(finished)); });
}

void SystemKeyring::Remove(const std::string& account, Done done) {
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kServiceName));
    Start(job, account, m_replies.get(),
          [done = std::move(done)](QKeychain::Job& finished) { done(ReplyOf(finished)); });
}

} // namespace quillon
