#pragma once

#include "loopbackserver.h"

#include <map>
#include <mutex>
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
    std::string license{}; // versions[version].license; none when empty
    bool metadataFound = true;
    bool tarballFound = true;
};

// A gzipped tar of these files (path in the package, bytes), each under package/ as npm packs them.
std::string PackageTarball(const std::vector<std::pair<std::string, std::string>> &files);

// The registry's integrity value of bytes: "sha512-" and the digest in base64.
std::string Sha512Integrity(std::string_view bytes);

// The SHA-256 of bytes in hex, as GitHub gives an asset's digest after "sha256:".
std::string Sha256Hex(std::string_view bytes);

// Git's hash of a file of these bytes, in hex, as GitHub gives a repository file's "sha".
std::string GitBlobHash(std::string_view bytes);

// bytes as gzip packs them.
std::string Gzipped(std::string_view bytes);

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

// A file as a publisher's web server serves it.
struct ServedFile
{
    std::string bytes;
    std::string lastModified{}; // the Last-Modified field's value; none when empty
};

// One asset of a release as GitHub's API describes it; its bytes are served beside the release.
struct ReleaseAsset
{
    std::string name;
    std::string bytes;
    std::string digest{}; // "sha256:" and the hex digest; none when empty
};

// A stand-in of a publisher's web server on 127.0.0.1: the files published so far, by path; 404 for
// the rest. It also stands in for GitHub: a release's JSON at /repos/OWNER/REPO/releases/latest, a
// repository file's at /repos/OWNER/REPO/contents/PATH, a repository's licence at /repos/OWNER/REPO/license.
class FileServerStandIn
{
public:
    FileServerStandIn();

    // "http://127.0.0.1:<port>"
    std::string Url() const;
    void Publish(const std::string &path, ServedFile file);
    // The latest release of repository (OWNER/REPO), as GitHub's API gives it, with each asset's
    // download URL pointing back here, under /download/TAG/NAME.
    void PublishRelease(const std::string &repository, const std::string &tag, const std::string &published,
                        const std::vector<ReleaseAsset> &assets, const std::string &notes = {});
    // A file of repository at path, as GitHub's contents API describes it, with the hash given (its own
    // when empty) and its download URL pointing back here, under /raw/PATH.
    void PublishRepositoryFile(const std::string &repository, const std::string &path, const std::string &bytes,
                               std::string hash = {});
    // The licence that GitHub tells for repository: its SPDX identifier.
    void PublishRepositoryLicence(const std::string &repository, const std::string &spdx);
    // The request line of each request it got, in order: "GET /x HTTP/1.1".
    std::vector<std::string> RequestLines() const;
    // The request heads it got, in order.
    std::vector<std::string> RequestHeads() const;

private:
    CannedAnswer Answer(const std::string &head) const;

    mutable std::mutex m_filesMutex;
    std::map<std::string, ServedFile> m_files;
    LoopbackServer m_server;
};
