#pragma once
// The per-user store of text values, addressed by application, section and key.
//
// One file per application, <folder>/<application>/<application>.ini, in the format of
// IniDocument. Saving changes only the lines it means to. The file is replaced whole, never
// rewritten in place, and a save removes what a save killed in an earlier run left beside it (the
// store's own hidden files, nothing else). A file that is a symbolic link is replaced where the link
// leads, so the link stays; a replaced file keeps its permissions, a new one gets those the umask
// gives; a file no one may write is not replaced.

#include <QString>

#include <optional>
#include <vector>

namespace platform {

class SettingsStore {
public:
    explicit SettingsStore(QString folder = defaultFolder());

    // $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or not an absolute path.
    static QString defaultFolder();

    const QString& folder() const { return m_folder; }
    QString filePath(const QString& application) const;

    // The stored text, or defaultText when the application, section or key doesn't exist or the
    // file can't be read. Never throws.
    QString read(const QString& application, const QString& section, const QString& key,
                 const QString& defaultText) const;

    // Stores the text, creating the file and the section as needed and replacing an earlier value.
    // The file is replaced atomically; a failure leaves it as it was. Throws platform::Failure, with
    // the reason the system gave. While a Batch is open the write is held for its commit.
    void write(const QString& application, const QString& section, const QString& key, const QString& value);

    // Writes made through the store while a batch is open reach the file together at commit(), in
    // one atomic replace of each file: a reader, or a run killed meanwhile, sees all of them or none.
    // A batch that ends without commit() writes nothing.
    class Batch {
    public:
        explicit Batch(SettingsStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Throws platform::Failure as write() does.
        void commit();

    private:
        SettingsStore& m_store;
    };

private:
    struct Write {
        QString application, section, key, value;
    };
    void replace(const QString& application, const std::vector<Write>& writes);

    QString m_folder;
    std::optional<std::vector<Write>> m_held;
};

} // namespace platform
