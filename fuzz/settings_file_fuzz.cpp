// Arbitrary bytes as a settings file: read, apply into a fresh record, then write and read
// back. Any exception other than SettingsFileError, a sanitizer report, or a broken property
// below is a finding.
#include "core/assistant/utf8.h"
#include "core/settings/settings_file.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace quillmere;

namespace {

[[noreturn]] void broken(const char *what, const std::string &detail = {}) {
    std::fprintf(stderr, "property broken: %s %s\n", what, detail.c_str());
    std::abort();
}

bool same_value(const SettingInfo &info, double a, double b) {
    // Real settings keep the sign of zero through a file; integer settings hold no -0.
    return a == b && (info.integer || std::signbit(a) == std::signbit(b));
}

// What the record must hold for one member once apply has accepted it.
double expected_value(const SettingInfo &info, double number) {
    if (!info.integer)
        return number;
    const double whole = std::trunc(number);
    return whole == 0 ? 0.0 : whole;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    nlohmann::json value;
    try {
        value = parse_settings_json(bytes);
    } catch (const SettingsFileError &) {
        return 0;
    }
    // The reader promises to refuse text that is not valid UTF-8.
    if (!utf8::decode(bytes))
        broken("invalid UTF-8 was read as a settings file");

    SettingsRecord record;
    std::string refused;
    try {
        apply_settings_json(value, record);
    } catch (const SettingsFileError &e) {
        refused = e.what();
    }
    if (!value.is_object()) {
        if (refused.empty())
            broken("a value that is not an object was applied");
        return 0;
    }

    // Members are applied in table order up to the first refused one; the rest keep defaults.
    bool stopped = false;
    for (const auto &info : SETTINGS) {
        const double now = record.get(info.id);
        const auto member = value.find(info.key);
        if (stopped || member == value.end()) {
            if (!same_value(info, now, info.default_value))
                broken("a setting not applied lost its default", info.key);
            continue;
        }
        if (member->is_number() &&
            same_value(info, now, expected_value(info, member->get<double>())))
            continue;
        // This member was refused: the error must name it, and nothing after it was applied.
        if (refused.find(std::string("\"") + info.key + "\"") == std::string::npos)
            broken("a refused member is not named in the error", info.key + (": " + refused));
        stopped = true;
    }
    if (!stopped && !refused.empty())
        broken("an error was raised though every member was applied", refused);

    // Whatever the record holds now is written and read back unchanged, byte for byte.
    const std::string written = write_settings_json(record.get_settings_dict());
    SettingsRecord reread;
    try {
        apply_settings_json(parse_settings_json(written), reread);
    } catch (const SettingsFileError &e) {
        broken("a written file is refused", e.what() + ("\n" + written));
    }
    for (const auto &info : SETTINGS)
        if (!same_value(info, reread.get(info.id), record.get(info.id)))
            broken("a value changed through write and read", info.key + ("\n" + written));
    if (write_settings_json(reread.get_settings_dict()) != written)
        broken("writing the re-read record gives other bytes", written);
    return 0;
}
