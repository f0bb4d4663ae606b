#pragma once

#include "loopbackserver.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One version of an npm package as the registry publishes it.
struct PublishedPackage
{
    std::string name; // "name" or "@scope/name"
    std::string version;
    std::string tarball;   // the bytes of the .tgz
    std::string integrity; // dist.integrity
    std::string published; // time[version]
    bool metadataFound = true;
    bool tarballFound = true;
};

// A gzipped tar of these files (path in the package, bytes), each under package/ as npm packs them.
std::string PackageTarball(const std::vector<std::pair<std::string, std::string>> &files);

// The registry's integrity value of bytes: "sha512-" and the digest in base64.
std::string Sha512Integrity(std::string_view bytes);

// A stand-in of the npm registry on 127.0.0.1 that serves one package: its metadata at /NAME (a
// scoped name's slash as %2f), whose tarball URL points back here, and the tarball; 404 for the rest.
class RegistryStandIn
{
public:
    explicit RegistryStandIn(PublishedPackage package);

    // "http://127.0.0.1:<port>"
    std::string Url() const;
    // The request line of each request it got, in order: "GET /ip2region HTTP/1.1".
    std::vector<std::string> RequestLines() const;

private:
    CannedAnswer Answer(const std::string &head) const;
    std::string TarballPath() const;

    const PublishedPackage m_package;
    LoopbackServer m_server;
};
