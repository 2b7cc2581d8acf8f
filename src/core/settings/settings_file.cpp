#include "core/settings/settings_file.h"

#include "core/assistant/json_text.h"
#include "core/settings/file_failure.h"

#include <QSaveFile>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quillmere {

std::string format_real(double value) {
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    // Shortest round-trip digits and exponent, then laid out in the file's notation.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool negative = sci[0] == '-';
    if (negative)
        sci.erase(0, 1);
    const auto e = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());

    std::string out;
    const double size = std::fabs(value);
    if (size >= 1e-4 && size < 1e16) {
        if (exponent < 0) {
            out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole)
                out = digits + std::string(whole - digits.size(), '0') + ".0";
            else
                out = digits.substr(0, whole) + "." + digits.substr(whole);
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp;
    }
    return negative ? "-" + out : out;
}

std::string write_settings_json(const std::vector<SettingEntry> &dict) {
    std::string out = "{\n";
    for (std::size_t i = 0; i < dict.size(); ++i) {
        const SettingEntry &entry = dict[i];
        out += "    \"";
        out += entry.info->key;
        out += "\": ";
        out += entry.info->integer ? std::to_string(static_cast<long long>(entry.value))
                                   : format_real(entry.value);
        if (i + 1 < dict.size())
            out += ",";
        out += "\n";
    }
    out += "}";
    return out;
}

nlohmann::json parse_settings_json(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        throw SettingsFileError("The file begins with a byte-order mark, which is not JSON.");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size()))));
    if (utf8.hasError())
        throw SettingsFileError("The file is not valid UTF-8 text.");
    try {
        try {
            return nlohmann::json::parse(bytes.begin(), bytes.end());
        } catch (const nlohmann::json::exception &) {
            // Valid JSON that the reader refuses: a lone half of a surrogate pair in a string,
            // or a number no double holds. Only the known keys' values count, and those are
            // checked one by one; the first error stands if this does not help.
            const nlohmann::json value =
                nlohmann::json::parse(json_text::readable(bytes), nullptr, false);
            if (value.is_discarded())
                throw;
            return value;
        }
    } catch (const nlohmann::json::exception &e) {
        std::string why = e.what();
        // Drop the library's "[json.exception.parse_error.101] " prefix.
        if (const auto close = why.find("] ");
            why.rfind("[json.", 0) == 0 && close != std::string::npos)
            why.erase(0, close + 2);
        throw SettingsFileError("The file is not valid JSON: " + why);
    }
}

void apply_settings_json(const nlohmann::json &value, SettingsRecord &record) {
    if (!value.is_object())
        throw SettingsFileError(std::string("The file holds a JSON ") + value.type_name() +
                                ", not an object of settings.");
    for (const auto &info : SETTINGS) {
        const auto member = value.find(info.key);
        if (member == value.end())
            continue;
        if (member->is_string() &&
            member->get_ref<const std::string &>().starts_with(json_text::TOO_LARGE))
            throw SettingsFileError(
                std::string("The value of \"") + info.key + "\" is too large a number (" +
                member->get<std::string>().substr(json_text::TOO_LARGE.size()) + ").");
        if (!member->is_number())
            throw SettingsFileError(std::string("The value of \"") + info.key +
                                    "\" is not a number (it is " + member->type_name() + ").");
        try {
            record.set(info.id, member->get<double>());
        } catch (const SettingRefused &e) {
            throw SettingsFileError(std::string("The value of \"") + info.key +
                                    "\" cannot be used: " + e.what());
        }
    }
}

// Qt's reasons name the file in some cases, not in others.
SettingsFileError file_failure(const QFileDevice &file, const std::string &path) {
    const std::string why = file.errorString().toStdString();
    return SettingsFileError(why.find(path) == std::string::npos ? why + ": " + path : why);
}

void write_file_atomically(const std::string &path, std::string_view bytes) {
    QSaveFile file(QString::fromStdString(path));
    // Written past Qt's buffer, each write checked: QSaveFile::commit() would rename the
    // temporary file over the old one even after a failed flush of its buffer, and it does not
    // say why a write failed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw file_failure(file, path);
    if (const std::optional<std::string> why = write_to_disk(file, bytes)) {
        file.cancelWriting(); // the temporary file goes, the old file stays as it was
        throw SettingsFileError(*why + ": " + path);
    }
    if (!file.commit())
        throw file_failure(file, path);
}

void check_writable(const std::string &path) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw file_failure(file, path);
    file.cancelWriting();
}

} // namespace quillmere
