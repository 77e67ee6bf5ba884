// Build-time generator: turns the files under migrations/ into a C++ table of versions,
// descriptions, SQL texts (CR LF line ends) and their SHA-384 checksums, refusing gaps and bad
// names.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct File {
    long version = 0;
    std::string description;
    std::string sql;
};

bool parse_name(const std::string& name, long& version, std::string& description) {
    // NNNN_words_with_underscores.sql
    if (name.size() < 10 || name.substr(name.size() - 4) != ".sql" || name[4] != '_') return false;
    for (int i = 0; i < 4; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    std::string words = name.substr(5, name.size() - 9);
    if (words.empty()) return false;
    for (char c : words)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    version = std::stol(name.substr(0, 4));
    std::replace(words.begin(), words.end(), '_', ' ');
    description = words;
    return true;
}

// Every line ends in CR LF, whatever the checkout did to the file.
std::string crlf(const std::string& in) {
    std::string out;
    out.reserve(in.size() + in.size() / 20);
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\n' && (i == 0 || in[i - 1] != '\r')) out += '\r';
        out += in[i];
    }
    return out;
}

std::string literal(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '\n') {
            out += "\\n\"\n    \"";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '?') {
            out += "\\?";
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: embed_migrations OUTPUT.cpp FILE.sql...\n";
        return 2;
    }
    std::vector<File> files;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        File f;
        if (!parse_name(p.filename().string(), f.version, f.description)) {
            std::cerr << "embed_migrations: bad migration file name " << p << "\n";
            return 1;
        }
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (!in) {
            std::cerr << "embed_migrations: cannot read " << p << "\n";
            return 1;
        }
        f.sql = crlf(ss.str());
        files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.version < b.version; });
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].version != static_cast<long>(i + 1)) {
            std::cerr
                << "embed_migrations: versions must run from 1 without gaps or repeats; found "
                << files[i].version << " at position " << i + 1 << "\n";
            return 1;
        }
    }

    std::ostringstream out;
    out << "// Generated from migrations/*.sql by embed_migrations; do not edit.\n"
           "// Each entry: version, description, SQL text and its SHA-384 checksum.\n"
           "#include \"migrations/detail/embedded.hpp\"\n\n"
           "namespace halvo::migrations::detail {\n\n";
    for (const auto& f : files) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_Digest(f.sql.data(), f.sql.size(), digest, &len, EVP_sha384(), nullptr);
        out << "static const char kSql" << f.version << "[] =\n    " << literal(f.sql) << ";\n";
        out << "static const char kSum" << f.version
            << "[] = " << literal(std::string(reinterpret_cast<char*>(digest), len)) << ";\n\n";
    }
    out << "const EmbeddedMigration kEmbedded[] = {\n";
    for (const auto& f : files)
        out << "    {" << f.version << ", " << literal(f.description) << ", kSql" << f.version
            << ", sizeof kSql" << f.version << " - 1, kSum" << f.version << "},\n";
    out << "};\nconst std::size_t kEmbeddedCount = " << files.size() << ";\n\n"
        << "}  // namespace halvo::migrations::detail\n";

    std::string text = out.str();
    std::ifstream old(argv[1], std::ios::binary);
    std::stringstream old_text;
    old_text << old.rdbuf();
    if (old && old_text.str() == text) return 0;  // unchanged: keep the time stamp
    std::ofstream o(argv[1], std::ios::binary | std::ios::trunc);
    o << text;
    return o ? 0 : 1;
}
