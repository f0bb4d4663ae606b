/*
 * Serves a single npm package over loopback HTTP, along with the helpers that make its tarball and
 * integrity value. A test packs files with PackageTarball, hashes the result with Sha512Integrity
 * and hands both to RegistryStandIn in a PublishedPackage. From then on Answer routes each request
 * by its target, to the tarball, to metadata written on the spot, or to a 404. The package is
 * const, so answering needs no lock for it.
 */
#include "registrystandin.h"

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
    // Explicit sizes keep a value with a NUL inside whole.
    writer.Key(name.c_str(), rapidjson::SizeType(name.size()));
    writer.String(value.c_str(), rapidjson::SizeType(value.size()));
}

// The request target of a request head: "/ip2region" of "GET /ip2region HTTP/1.1".
std::string RequestTarget(const std::string &head)
{
    // Without a space, npos + 1 wraps to 0, so the whole head is returned.
    const std::size_t start = head.find(' ') + 1;
    return head.substr(start, head.find(' ', start) - start);
}

const std::string NotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

} // namespace

std::string PackageTarball(const std::vector<std::pair<std::string, std::string>> &files)
{
    const ScratchFolder folder;
    for (const auto &[path, bytes] : files) {
        const std::filesystem::path file = folder.Path() / "package" / path;
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, which flushes the file before
        // tar runs.
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    const std::filesystem::path tarball = folder.Path() / "package.tgz";
    // Running from the scratch folder through -C gives entry names such as package/package.json.
    // With no files there is no package folder, and tar's failure is thrown.
    const FinishedRun tar =
        RunToEnd({"/usr/bin/env", "tar", "-czf", tarball.string(), "-C", folder.Path().string(), "package"},
                 std::chrono::minutes(1));
    if (tar.exitStatus != 0)
        throw std::runtime_error("tar made no tarball: " + tar.errors);
    return FileBytes(tarball);
}

std::string Sha512Integrity(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha512(), nullptr) != 1)
        throw std::runtime_error("no SHA-512 digest");
    // EVP_EncodeBlock ends its text with a NUL.
    std::string base64(4 * ((length + 2) / 3) + 1, '\0');
    // A 64-byte digest gives 88 characters in a buffer of 89; the returned count leaves out the
    // NUL, which the resize cuts off.
    base64.resize(std::size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char *>(base64.data()), digest, int(length))));
    return "sha512-" + base64;
}

// The server's handler reads m_package, which must stay declared before m_server so that it is
// built first and destroyed last.
RegistryStandIn::RegistryStandIn(PublishedPackage package)
    : m_package(std::move(package)), m_server([this](const std::string &head) { return Answer(head); })
{
}

std::string RegistryStandIn::Url() const { return "http://127.0.0.1:" + std::to_string(m_server.Port()); }

std::vector<std::string> RegistryStandIn::RequestLines() const
{
    std::vector<std::string> lines;
    for (const std::string &head : m_server.ReceivedHeads())
        lines.push_back(head.substr(0, head.find("\r\n")));
    return lines;
}

std::string RegistryStandIn::TarballPath() const
{
    // As the registry names it: /@scope/name/-/name-1.0.0.tgz
    const std::string &name = m_package.name;
    // For "@scope/name" the part after the slash names the file; an unscoped name is used whole,
    // as npos + 1 is 0.
    return "/" + name + "/-/" + name.substr(name.find('/') + 1) + "-" + m_package.version + ".tgz";
}

CannedAnswer RegistryStandIn::Answer(const std::string &head) const
{
    // Metadata for "@scope/name" is matched as "/@scope%2fname", in exactly that case, while the
    // tarball's path keeps its plain slash.
    std::string escapedName = m_package.name;
    if (const std::size_t slash = escapedName.find('/'); slash != std::string::npos)
        escapedName.replace(slash, 1, "%2f");
    const std::string target = RequestTarget(head);
    // Checked before metadataFound, so a missing metadata document does not hide the tarball.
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
    // The size is passed so that the body's string is made from exactly the bytes written.
    return WholeAnswer(LengthFramedAnswer({buffer.GetString(), buffer.GetSize()}));
}
