// The shared-content pages of the stand-in: the search with its filters, the
// vote, the news pages, the newest versions of named documents and the
// download of a listed document, and the official accounts that a type-2
// lobby login and every request carrying "u" and "x" are checked against.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}
class WebStore;

struct ContentPagesSettings {
    std::string appKey;                 // the "k"/"AppKey" requests must send; empty accepts any
    int passwordIterations = 100000;    // PBKDF2 rounds of account passwords
    std::vector<std::string> accounts;  // "name:password" made at start
    std::string documentsDir;           // downloadable documents, named title.author.version.kind
    std::string newsDir;                // news pages, "<Page>.txt"; built-in pages without one
    std::string requestLog;             // a line per request: page, then each field in order ("x" hidden)
    size_t maxDocumentBytes = 4u << 20; // largest uploaded document
};

class ContentPages {
public:
    ContentPages(WebStore& store, ContentPagesSettings settings);
    // Creates the tables and the accounts of the settings; false when the
    // database refused them.
    bool Prepare();
    void Register(httplib::Server& server);
    // The account exists and the password is its own.
    bool CheckAccount(const std::string& name, const std::string& password);

private:
    // One author's files, sharing, the exists check and the upload.
    void RegisterSharePages(httplib::Server& server);
    void Log(const std::string& page, const std::vector<std::pair<std::string, std::string>>& fields);

    WebStore& m_store;
    std::mutex m_logLock;
    ContentPagesSettings m_settings;
};
