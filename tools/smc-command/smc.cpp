// The bundle's SMC tool: reads and writes keys of the system management controller.
//   smc -k KEY -r          prints "KEY  [TYPE]  VALUE (bytes HEX)"
//   smc -k KEY -n          prints the key's value as a number only
//   smc -k KEY -w HEX      writes the key's raw bytes (as many as the key holds)
//   smc -k KEY -d NUMBER   writes a number, encoded by the key's type
// On the simulated Mac it reaches the controller through the socket the program names in
// TESSIV_SMC_SOCKET. Exit status 0 on success, 1 on a bad command line, 2 when the controller
// refuses or cannot be reached.
#include "platform/unix_socket_address.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> unhex(const std::string &text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        char *end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        if (*end != '\0')
            return std::nullopt;
        out += char(v);
    }
    return out;
}

// One request to the controller; the reply line, or nothing when it cannot be reached.
std::optional<std::string> ask(const std::string &request)
{
    const char *path = std::getenv("TESSIV_SMC_SOCKET");
    if (!path || !*path)
        return std::nullopt;
    const platform::UnixSocketAddress address(path); // a path of any length, as the program makes it
    if (!address.valid())
        return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    if (::connect(fd, address.get(), address.size()) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const std::string line = request + "\n";
    if (::write(fd, line.data(), line.size()) != ssize_t(line.size())) {
        ::close(fd);
        return std::nullopt;
    }
    std::string reply;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        reply.append(buffer, size_t(n));
    ::close(fd);
    if (const size_t end = reply.find('\n'); end != std::string::npos)
        reply.resize(end);
    return reply;
}

struct Key
{
    std::string type;
    std::string bytes;
};

std::optional<Key> readKey(const std::string &key)
{
    const auto reply = ask("read " + hex(key));
    if (!reply || reply->rfind("ok ", 0) != 0)
        return std::nullopt;
    const size_t space = reply->find(' ', 3);
    const auto type = unhex(reply->substr(3, space == std::string::npos ? std::string::npos : space - 3));
    const auto bytes = unhex(space == std::string::npos ? std::string() : reply->substr(space + 1));
    if (!type || !bytes)
        return std::nullopt;
    return Key{*type, *bytes};
}

uint32_t bigEndian(const std::string &b)
{
    uint32_t v = 0;
    for (unsigned char c : b)
        v = v << 8 | c;
    return v;
}

std::optional<double> decode(const Key &k)
{
    const std::string &b = k.bytes;
    if (k.type == "ui8 " || k.type == "ui16" || k.type == "ui32" || k.type == "flag")
        return double(bigEndian(b));
    if (k.type == "fpe2" && b.size() == 2)
        return bigEndian(b) / 4.0;
    if (k.type == "sp78" && b.size() == 2)
        return int16_t(bigEndian(b)) / 256.0;
    if (k.type == "flt " && b.size() == 4) {
        float f;
        std::memcpy(&f, b.data(), 4); // the controller keeps floats in host order
        return double(f);
    }
    return std::nullopt;
}

std::optional<std::string> encode(const Key &k, double value)
{
    const size_t n = k.bytes.size();
    std::string out(n, '\0');
    if ((k.type == "ui8 " || k.type == "ui16" || k.type == "ui32" || k.type == "flag") && n <= 4) {
        auto v = uint32_t(std::llround(std::fmax(0.0, value)));
        for (size_t i = n; i-- > 0; v >>= 8)
            out[i] = char(v & 0xff);
        return out;
    }
    if (k.type == "fpe2" && n == 2) {
        const auto v = uint16_t(std::fmin(65535.0, std::fmax(0.0, value * 4)));
        out[0] = char(v >> 8);
        out[1] = char(v & 0xff);
        return out;
    }
    if (k.type == "sp78" && n == 2) {
        const auto v = uint16_t(int16_t(std::fmin(127.0, std::fmax(-128.0, value)) * 256));
        out[0] = char(v >> 8);
        out[1] = char(v & 0xff);
        return out;
    }
    if (k.type == "flt " && n == 4) {
        const auto f = float(value);
        std::memcpy(out.data(), &f, 4);
        return out;
    }
    return std::nullopt;
}

int usage()
{
    std::fprintf(stderr, "usage: smc -k KEY (-r | -n | -w HEX | -d NUMBER)\n");
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::string key, action, argument;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-k" && i + 1 < argc)
            key = argv[++i];
        else if ((a == "-r" || a == "-n") && action.empty())
            action = a;
        else if ((a == "-w" || a == "-d") && i + 1 < argc && action.empty()) {
            action = a;
            argument = argv[++i];
        } else
            return usage();
    }
    if (key.size() != 4 || action.empty())
        return usage();

    const auto current = readKey(key);
    if (!current) {
        std::fprintf(stderr, "smc: cannot read %s\n", key.c_str());
        return 2;
    }
    if (action == "-r" || action == "-n") {
        const auto value = decode(*current);
        if (action == "-n") {
            if (!value)
                return 2;
            std::printf("%g\n", *value);
        } else {
            std::printf("  %s  [%s]  %s(bytes %s)\n", key.c_str(), current->type.c_str(),
                        value ? (std::to_string(*value) + " ").c_str() : "", hex(current->bytes).c_str());
        }
        return 0;
    }
    std::optional<std::string> bytes;
    if (action == "-w") {
        bytes = unhex(argument);
    } else {
        char *end = nullptr;
        const double value = std::strtod(argument.c_str(), &end);
        if (end != argument.c_str() && *end == '\0' && std::isfinite(value))
            bytes = encode(*current, value);
    }
    if (!bytes || bytes->size() != current->bytes.size()) {
        std::fprintf(stderr, "smc: %s holds %zu bytes of type %s\n", key.c_str(), current->bytes.size(),
                     current->type.c_str());
        return 1;
    }
    const auto reply = ask("write " + hex(key) + " " + hex(*bytes));
    if (!reply || *reply != "ok") {
        std::fprintf(stderr, "smc: cannot write %s\n", key.c_str());
        return 2;
    }
    return 0;
}
