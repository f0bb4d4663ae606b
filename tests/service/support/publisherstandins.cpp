/*
 * Packs package and release fixtures and serves them over loopback HTTP in the shapes that the npm
 * registry and GitHub's API use. The packing functions run the system's tar and gzip in a scratch
 * folder, and the digest functions give the hashes that the metadata carries. RegistryStandIn
 * holds one fixed package and writes its metadata when a request asks for it, while
 * FileServerStandIn looks the request target up in a map that Publish fills, under a mutex shared
 * with Answer. Both put their own Url() into the download links, so a client that follows a link
 * comes back to the same server.
 */
#include "publisherstandins.h"

#include "databasefile.h"
#include "locationservice.h"
#include "spawnedprogram.h"

#include <openssl/evp.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <stdexcept>

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void Member(JsonWriter &writer, const std::string &name, const std::string &value)
{
    // The sizes go along with the pointers, so a value with a NUL inside is written whole; the
    // writer does the JSON escaping.
    writer.Key(name.c_str(), rapidjson::SizeType(name.size()));
    writer.String(value.c_str(), rapidjson::SizeType(value.size()));
}

// The request target of a request head: "/ip2region" of "GET /ip2region HTTP/1.1".
std::string RequestTarget(const std::string &head)
{
    // In "GET /x HTTP/1.1" the target starts at 4 and is 2 long. In a head without a space, npos +
    // 1 wraps to 0 and the whole head is returned.
    const std::size_t start = head.find(' ') + 1;
    return head.substr(start, head.find(' ', start) - start);
}

// The zero length lets a client see that the answer is complete without waiting for the connection
// to close.
const std::string NotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

std::vector<std::string> FirstLines(const std::vector<std::string> &heads)
{
    std::vector<std::string> lines;
    for (const std::string &head : heads)
        lines.push_back(head.substr(0, head.find("\r\n")));
    return lines;
}

// Returns the raw digest bytes, not hex. The string is built with its length, since a digest may
// hold NUL bytes anywhere.
std::string Digest(std::string_view bytes, const EVP_MD *kind)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, kind, nullptr) != 1)
        throw std::runtime_error("no digest");
    return {reinterpret_cast<const char *>(digest), length};
}

} // namespace

// An empty list creates no package folder, so tar fails and this throws.
std::string PackageTarball(const std::vector<std::pair<std::string, std::string>> &files)
{
    const ScratchFolder folder;
    for (const auto &[path, bytes] : files) {
        const std::filesystem::path file = folder.Path() / "package" / path;
        std::filesystem::create_directories(file.parent_path());
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before tar reads it.
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    const std::filesystem::path tarball = folder.Path() / "package.tgz";
    // -C makes the entry names start at package/ rather than at the scratch folder's path. The
    // tarball lies beside package, not in it, so it does not pack itself.
    const FinishedRun tar =
        RunToEnd({"/usr/bin/env", "tar", "-czf", tarball.string(), "-C", folder.Path().string(), "package"},
                 std::chrono::minutes(1));
    if (tar.exitStatus != 0)
        throw std::runtime_error("tar made no tarball: " + tar.errors);
    return FileBytes(tarball);
}

std::string Sha512Integrity(std::string_view bytes)
{
    const std::string digest = Digest(bytes, EVP_sha512());
    // EVP_EncodeBlock ends its text with a NUL.
    std::string base64(4 * ((digest.size() + 2) / 3) + 1, '\0');
    // The 64 bytes of a SHA-512 digest need 4 * 22 = 88 characters, and the buffer has 89 for the
    // NUL. EVP_EncodeBlock returns 88, without the NUL, so the resize drops it.
    base64.resize(
        std::size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char *>(base64.data()),
                                    reinterpret_cast<const unsigned char *>(digest.data()), int(digest.size()))));
    return "sha512-" + base64;
}

std::string Sha256Hex(std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    // The bytes must be unsigned: a negative char would shift to a negative index into Digits.
    // Byte 0xAF gives 'a' from the high half, then 'f' from the low one.
    for (const unsigned char byte : Digest(bytes, EVP_sha256())) {
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    return hex;
}

std::string GitBlobHash(std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    // Git hashes a header before the content: for "hello" that is "blob 5", a NUL, then "hello".
    // The NUL is added as a char, because as a string literal it would add nothing.
    const std::string blob = "blob " + std::to_string(bytes.size()) + '\0' + std::string(bytes);
    for (const unsigned char byte : Digest(blob, EVP_sha1())) {
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    return hex;
}

std::string Gzipped(std::string_view bytes)
{
    const ScratchFolder folder;
    const std::filesystem::path file = folder.Path() / "file";
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    // -n keeps the file's name and time out of the gzip header, so the result does not depend on
    // when it was packed. gzip replaces file with file.gz, which is read back below.
    const FinishedRun gzip = RunToEnd({"/usr/bin/env", "gzip", "-n", file.string()}, std::chrono::minutes(1));
    if (gzip.exitStatus != 0)
        throw std::runtime_error("gzip packed nothing: " + gzip.errors);
    return FileBytes(folder.Path() / "file.gz");
}

// m_package is declared before m_server, so it is ready before the server can call Answer and
// outlives the server. The handler captures this and is therefore bound to this very object.
RegistryStandIn::RegistryStandIn(PublishedPackage package)
    : m_package(std::move(package)), m_server([this](const std::string &head) { return Answer(head); })
{
}

std::string RegistryStandIn::Url() const { return "http://127.0.0.1:" + std::to_string(m_server.Port()); }

std::vector<std::string> RegistryStandIn::RequestLines() const { return FirstLines(m_server.ReceivedHeads()); }

std::string RegistryStandIn::TarballPath() const
{
    // As the registry names it: /@scope/name/-/name-1.0.0.tgz
    const std::string &name = m_package.name;
    // An unscoped name has no slash, so npos + 1 wraps to 0 and the whole name is used:
    // "ip2region" at 1.0.0 gives "/ip2region/-/ip2region-1.0.0.tgz".
    return "/" + name + "/-/" + name.substr(name.find('/') + 1) + "-" + m_package.version + ".tgz";
}

CannedAnswer RegistryStandIn::Answer(const std::string &head) const
{
    // Only the scope's slash is escaped: "@scope/name" is asked for as "/@scope%2fname". The
    // comparison below is exact, so "%2F" would get a 404.
    std::string escapedName = m_package.name;
    if (const std::size_t slash = escapedName.find('/'); slash != std::string::npos)
        escapedName.replace(slash, 1, "%2f");
    const std::string target = RequestTarget(head);
    // The two flags work apart: with tarballFound false the metadata still names a tarball that
    // then answers 404, and with metadataFound false the tarball can still be fetched.
    if (target == TarballPath())
        return WholeAnswer(m_package.tarballFound ? LengthFramedAnswer(m_package.tarball) : NotFound);
    if (target != "/" + escapedName || !m_package.metadataFound)
        return WholeAnswer(NotFound);

    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    Member(writer, "name", m_package.name);
    writer.Key("dist-tags");
    writer.StartObject();
    Member(writer, "latest", m_package.version);
    writer.EndObject();
    writer.Key("versions");
    writer.StartObject();
    writer.Key(m_package.version.c_str());
    writer.StartObject();
    Member(writer, "name", m_package.name);
    Member(writer, "version", m_package.version);
    if (!m_package.license.empty())
        Member(writer, "license", m_package.license);
    writer.Key("dist");
    writer.StartObject();
    Member(writer, "integrity", m_package.integrity);
    Member(writer, "tarball", Url() + TarballPath());
    writer.EndObject();
    writer.EndObject();
    writer.EndObject();
    writer.Key("time");
    writer.StartObject();
    Member(writer, m_package.version, m_package.published);
    writer.EndObject();
    writer.EndObject();
    return WholeAnswer(LengthFramedAnswer({buffer.GetString(), buffer.GetSize()}));
}

FileServerStandIn::FileServerStandIn() : m_server([this](const std::string &head) { return Answer(head); }) {}

std::string FileServerStandIn::Url() const { return "http://127.0.0.1:" + std::to_string(m_server.Port()); }

// Publishing to a path again replaces its file for later requests. The mutex is not recursive, so
// a caller in this class must not hold it already.
void FileServerStandIn::Publish(const std::string &path, ServedFile file)
{
    const std::lock_guard lock(m_filesMutex);
    m_files[path] = std::move(file);
}

void FileServerStandIn::PublishRelease(const std::string &repository, const std::string &tag,
                                       const std::string &published, const std::vector<ReleaseAsset> &assets,
                                       const std::string &notes)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    Member(writer, "tag_name", tag);
    Member(writer, "published_at", published);
    if (!notes.empty())
        Member(writer, "body", notes);
    writer.Key("assets");
    writer.StartArray();
    for (const ReleaseAsset &asset : assets) {
        const std::string path = "/download/" + tag + "/" + asset.name;
        // The assets go in before the release's JSON, so a client that reads the new JSON finds
        // the files it links to. The path leaves out the repository: the same tag and name in
        // another one replaces these bytes.
        Publish(path, {asset.bytes});
        writer.StartObject();
        Member(writer, "name", asset.name);
        Member(writer, "browser_download_url", Url() + path);
        writer.Key("size");
        writer.Uint64(asset.bytes.size());
        if (!asset.digest.empty())
            Member(writer, "digest", asset.digest);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    Publish("/repos/" + repository + "/releases/latest", {{buffer.GetString(), buffer.GetSize()}});
}

void FileServerStandIn::PublishRepositoryFile(const std::string &repository, const std::string &path,
                                              const std::string &bytes, std::string hash)
{
    Publish("/raw/" + path, {bytes});
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    Member(writer, "type", "file");
    Member(writer, "path", path);
    // A caller's hash is passed on unchecked, so a test can describe a file whose hash does not
    // match its bytes.
    Member(writer, "sha", hash.empty() ? GitBlobHash(bytes) : hash);
    writer.Key("size");
    writer.Uint64(bytes.size());
    Member(writer, "download_url", Url() + "/raw/" + path);
    writer.EndObject();
    Publish("/repos/" + repository + "/contents/" + path, {{buffer.GetString(), buffer.GetSize()}});
}

void FileServerStandIn::PublishRepositoryLicence(const std::string &repository, const std::string &spdx)
{
    Publish("/repos/" + repository + "/license", {R"({"license":{"key":"x","spdx_id":")" + spdx + R"("}})"});
}

std::vector<std::string> FileServerStandIn::RequestLines() const { return FirstLines(m_server.ReceivedHeads()); }

std::vector<std::string> FileServerStandIn::RequestHeads() const { return m_server.ReceivedHeads(); }

CannedAnswer FileServerStandIn::Answer(const std::string &head) const
{
    // Held until the answer is built, because served refers into the map and a Publish meanwhile
    // could replace its strings.
    const std::lock_guard lock(m_filesMutex);
    const auto file = m_files.find(RequestTarget(head));
    if (file == m_files.end())
        return WholeAnswer(NotFound);
    const ServedFile &served = file->second;
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(served.bytes.size()) + "\r\n";
    if (!served.lastModified.empty())
        answer += "Last-Modified: " + served.lastModified + "\r\n";
    return WholeAnswer(answer + "\r\n" + served.bytes);
}
