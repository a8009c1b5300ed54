/*
 * Moves the preferences between the settings store, where every value is text, and the Preferences
 * struct. Loading fills in the application name and then reads each key, turning its text into a
 * truth value, a folder or a 16-bit number, with a default where the text doesn't convert. Saving
 * reuses that application name, so a load must come before the first save. It writes the keys as
 * one batch and turns a failure into a single message and a false result.
 */
#include "prefs/settings.h"

#include "platform/failure.h"
#include "platform/system/programinfo.h"
#include "platform/ui/messagebox.h"

#include <optional>

namespace prefs {

namespace {

const QString Section = QStringLiteral("Preferences");
const QString AutoSizeKey = QStringLiteral("autosize");
const QString StartDirKey = QStringLiteral("startdir");
const QString ShowTimeKey = QStringLiteral("showtime");
// Stored in place of a path, this word makes LoadPreferences use the program's own folder.
const QString ProgramFolderText = QStringLiteral("none");
constexpr std::int16_t DefaultShowTimeMs = 1000;
constexpr bool DefaultAutoSize = false;

QString truthText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// A decimal number as written: sign, digits and where the point goes. Blanks around it are allowed;
// exponents, group separators and hexadecimal are not.
struct Decimal {
    bool negative = false;
    QString digits;
    // Count of digits before the point: "12.50" gives digits "1250" and point 2, ".5" gives "5"
    // and 0.
    qsizetype point = 0;
};

bool isAsciiDigit(QChar c)
{
    // Only ASCII digits will do, since roundedToInt16 subtracts u'0' from each; QChar::isDigit
    // would also let in digits of other scripts.
    return c >= u'0' && c <= u'9';
}

std::optional<Decimal> parseDecimal(const QString& text)
{
    const QString t = text.trimmed();
    Decimal number;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        number.negative = t[i++] == u'-';
    bool seenPoint = false;
    for (; i < t.size(); ++i) {
        if (isAsciiDigit(t[i]))
            number.digits += t[i];
        else if (t[i] == u'.' && !seenPoint) {
            seenPoint = true;
            number.point = number.digits.size();
        } else
            return std::nullopt;
    }
    // Refuses the empty text, a lone sign and a lone point.
    if (number.digits.isEmpty())
        return std::nullopt;
    // Without a point every digit belongs to the whole part: "250" gets point 3.
    if (!seenPoint)
        number.point = number.digits.size();
    return number;
}

bool isZero(const Decimal& number)
{
    for (const QChar c : number.digits) {
        if (c != u'0')
            return false;
    }
    return true;
}

// Rounded to the nearest whole number, a half to the even neighbour; empty outside 16 bits.
std::optional<std::int16_t> roundedToInt16(const Decimal& number)
{
    qint64 whole = 0;
    for (qsizetype i = 0; i < number.point; ++i) {
        whole = whole * 10 + (number.digits[i].unicode() - u'0');
        // Stopping here keeps a long run of digits from overflowing the 64-bit sum; a value this
        // large is far outside 16 bits anyway.
        if (whole > 100000)
            return std::nullopt;
    }
    const QStringView fraction = QStringView(number.digits).mid(number.point);
    if (!fraction.isEmpty()) {
        const QChar first = fraction.front();
        bool beyondHalf = false;
        for (const QChar c : fraction.mid(1))
            beyondHalf = beyondHalf || c != u'0';
        // An exact half goes up only from an odd number: "2.5" gives 2, "3.5" gives 4, and "2.51"
        // gives 3 because a non-zero digit follows the 5.
        if (first > u'5' || (first == u'5' && (beyondHalf || whole % 2 == 1)))
            ++whole;
    }
    // The sign comes after rounding, so "-2.5" gives -2. The range is checked last because
    // rounding can leave it: "32767.5" becomes 32768 and is refused.
    const qint64 value = number.negative ? -whole : whole;
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<std::int16_t>(value);
}

// "True" and "False" in any letter case, or a number: zero is false, any other number true.
std::optional<bool> truthValue(const QString& text)
{
    const QString word = text.trimmed();
    if (word.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    // "0.0" and "-0" are false, "-1" and "0.2" true; "yes" gives no value, and the caller picks
    // the default.
    if (const auto number = parseDecimal(word))
        return !isZero(*number);
    return std::nullopt;
}

std::int16_t showTimeValue(const QString& text)
{
    if (text.isEmpty())
        return DefaultShowTimeMs;
    const auto number = parseDecimal(text);
    if (!number)
        return DefaultShowTimeMs;
    // "40000" parses but doesn't fit, so it gives 1000 too. A negative number that fits is passed
    // on as it is.
    return roundedToInt16(*number).value_or(DefaultShowTimeMs);
}

} // namespace

QString GetSettingValue(const platform::SettingsStore& store, const QString& application, const QString& section,
                        const QString& key)
{
    return store.read(application, section, key, QString());
}

void SaveSettingValue(platform::SettingsStore& store, const QString& application, const QString& section,
                      const QString& key, const QString& value)
{
    store.write(application, section, key, value);
}

void SaveSettingValue(platform::SettingsStore& store, const QString& application, const QString& section,
                      const QString& key, std::int16_t value)
{
    store.write(application, section, key, QString::number(value));
}

void SaveSettingValue(platform::SettingsStore& store, const QString& application, const QString& section,
                      const QString& key, bool value)
{
    store.write(application, section, key, truthText(value));
}

void SaveSettingValue(platform::SettingsStore& store, const QString& application, const QString& section,
                      const QString& key, const char* value)
{
    store.write(application, section, key, QString::fromUtf8(value));
}

void LoadPreferences(state::Preferences& preferences, const platform::SettingsStore& store)
{
    // Set before the reads, which use it through the reference below, and kept for
    // SavePreferences.
    preferences.SettingsAppName = platform::programInfo().productName;
    const QString& app = preferences.SettingsAppName;

    const QString autosize = store.read(app, Section, AutoSizeKey, truthText(DefaultAutoSize));
    preferences.AutoSizeImages = truthValue(autosize).value_or(DefaultAutoSize);

    const QString startdir = GetSettingValue(store, app, Section, StartDirKey);
    // The comparison is exact, so "None" would be taken as a folder. A missing key leaves
    // StartFolder empty.
    preferences.StartFolder = startdir == ProgramFolderText ? platform::programFolder() : startdir;

    preferences.ShowTimeMs = showTimeValue(GetSettingValue(store, app, Section, ShowTimeKey));
}

bool SavePreferences(const state::Preferences& preferences, platform::SettingsStore& store)
{
    const QString& app = preferences.SettingsAppName;
    const std::optional<platform::Failure> failure = platform::failureOf([&] {
        // The three keys in one replace of the file: a kill meanwhile leaves the old values or the
        // new ones, never a mix.
        platform::SettingsStore::Batch save(store);
        SaveSettingValue(store, app, Section, StartDirKey, preferences.StartFolder);
        SaveSettingValue(store, app, Section, ShowTimeKey, preferences.ShowTimeMs);
        SaveSettingValue(store, app, Section, AutoSizeKey, preferences.AutoSizeImages);
        // Committing inside the guarded call lets a failure of the write itself reach the message
        // below.
        save.commit();
    });
    if (!failure)
        return true;
    // One save, one message.
    platform::showMessage(QStringLiteral("The preferences could not be saved.\n\n") + failure->message());
    return false;
}

} // namespace prefs
