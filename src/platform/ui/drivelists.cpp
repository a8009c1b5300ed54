#include "platform/ui/drivelists.h"

#include "platform/failure.h"
#include "platform/system/folders.h"
#include "platform/system/workers.h"
#include "platform/ui/drives.h"
#include "platform/ui/eventloop.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QListWidget>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>

#include <limits>
#include <memory>
#include <vector>

namespace platform {

namespace {

// --- The drive list's combo box and its accessibility ------------------------------------------

// A drive list for a screen reader: a combo box named for what it chooses ("Drive"), its value the
// drive chosen. The platform's own combo box is named by its current text on this desktop.
class DriveListAccessible : public QAccessibleWidget {
public:
    explicit DriveListAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) { }
    // Made only for a drive list's combo box (see the factory).
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
    QString text(QAccessible::Text which) const override
    {
        if (which == QAccessible::Value)
            return combo()->currentText();
        if (which == QAccessible::Name && !widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        if (which == QAccessible::Name)
            return combo()->currentText();
        return QAccessibleWidget::text(which);
    }
    // The drop-down list of drives.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == combo()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// The drive list's combo box, told apart from others for its accessible interface.
class DriveCombo : public QComboBox {
public:
    DriveCombo() { installAccessibility(); }

private:
    static QAccessibleInterface* accessibleFactory(const QString&, QObject* object)
    {
        if (auto* drives = dynamic_cast<DriveCombo*>(object))
            return new DriveListAccessible(drives);
        return nullptr;
    }
    // Once per program, before the first drive list could be asked for its interface.
    static void installAccessibility()
    {
        static const bool installed = [] {
            QAccessible::installFactory(accessibleFactory);
            return true;
        }();
        (void)installed;
    }
};

// --- The drives ----------------------------------------------------------------------------------

struct Drive {
    QString root;
    QString label;
};

std::vector<Drive> pickableDrives()
{
    std::vector<Drive> drives;
    auto addDrive = [&](const QString& root, const QString& label) {
        for (const Drive& drive : drives)
            if (drive.root == root)
                return;
        drives.push_back({root, label});
    };
    addDrive(QStringLiteral("/"), QStringLiteral("/"));
    const QString home = QDir::homePath();
    if (home != QLatin1String("/"))
        addDrive(home, QCoreApplication::translate("DriveList", "Home (%1)").arg(home));
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid()
            || !countsAsDrive(QString::fromLatin1(volume.fileSystemType()), volume.rootPath(),
                              QString::fromLatin1(volume.device())))
            continue;
        const QString name = volume.displayName();
        addDrive(volume.rootPath(),
                 name == volume.rootPath() ? name : QStringLiteral("%1 (%2)").arg(name, volume.rootPath()));
    }
    return drives;
}

} // namespace

// --- DriveList -------------------------------------------------------------------------------

DriveList::DriveList(Parent parent, QString name) : WidgetControl(parent, std::move(name), new DriveCombo)
{
    QComboBox* combo = widgetAs<DriveCombo>();
    for (const Drive& drive : pickableDrives())
        combo->addItem(drive.label, drive.root);
    setDrive(QDir::currentPath());
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this] {
        if (!m_quiet && onChange)
            deliver(onChange);
    });
}

QString DriveList::drive() const
{
    return widgetAs<DriveCombo>()->currentData().toString();
}

void DriveList::setDrive(const QString& path)
{
    QComboBox* combo = widgetAs<DriveCombo>();
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < combo->count(); ++i) {
        const QString root = combo->itemData(i).toString();
        if (isWithin(path, root) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    m_quiet = true;
    if (best >= 0)
        combo->setCurrentIndex(best);
    m_quiet = false;
}

// --- DirList ---------------------------------------------------------------------------------

DirList::DirList(Parent parent, QString name)
    : WidgetControl(parent, std::move(name), new QListWidget), m_path(QDir::cleanPath(QDir::currentPath()))
{
    QListWidget* list = widgetAs<QListWidget>();
    list->setUniformItemSizes(true);
    fill();
    QObject::connect(list, &QListWidget::itemActivated, list, [this](QListWidgetItem* item) {
        const QString target = item->data(Qt::UserRole).toString();
        deliver([&] { setPath(target); });
    });
}

void DirList::setPath(const QString& path)
{
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        if (!info.isDir())
            throw Failure(QCoreApplication::translate("DirList", "%1: no such folder").arg(path));
        if (!info.isExecutable())
            throw Failure(QCoreApplication::translate("DirList", "%1: the folder can't be opened").arg(path));
        m_path = QDir::cleanPath(info.absoluteFilePath());
        fill();
    }
    if (onChange)
        onChange();
}

namespace {
// One thread for the folder lists' reads, apart from the decoding workers, so that a page being
// decoded never holds a folder list back.
WorkerPool& folderReading()
{
    static WorkerPool* pool = new WorkerPool(1);
    return *pool;
}
} // namespace

void DirList::fill()
{
    QListWidget* view = widgetAs<QListWidget>();
    view->clear();
    const QIcon open = view->style()->standardIcon(QStyle::SP_DirOpenIcon);
    // The ancestors from the root down to the folder itself, then its subfolders.
    int depth = 0;
    for (const QString& folder : folderChain(m_path)) {
        const QString label = folder == QLatin1String("/") ? folder : QFileInfo(folder).fileName();
        auto* item = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + label, view);
        item->setData(Qt::UserRole, folder);
        ++depth;
    }
    view->setCurrentRow(view->count() - 1);
    // The subfolders follow at the next turn of the event loop, so the Change that a new path raises
    // doesn't wait for them. A folder of many thousand files is read past its first entries on a
    // worker once the event loop waits again: after a scan of that folder, not beside it, where two
    // reads of one folder slow each other down.
    const QString shown = m_path;
    const unsigned fill = ++m_fills;
    QTimer::singleShot(0, view, [this, view, shown, depth, fill] {
        if (fill != m_fills)
            return;
        auto list = [this, view, shown, depth, fill](const QStringList& children) {
            if (fill != m_fills)
                return;
            const QIcon closedIcon = view->style()->standardIcon(QStyle::SP_DirClosedIcon);
            for (const QString& child : children) {
                auto* item = new QListWidgetItem(closedIcon, QString(depth * 2, QLatin1Char(' ')) + child, view);
                item->setData(Qt::UserRole, QDir(shown).filePath(child));
            }
        };
        constexpr long long AtOnce = 10000;
        auto reading = std::make_shared<SubfolderReading>(shown);
        if (reading->read(AtOnce))
            return list(reading->names());
        auto idle = std::make_shared<QMetaObject::Connection>();
        *idle
            = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, view,
                               [this, view, reading, list, idle, fill] {
                                   QObject::disconnect(*idle);
                                   if (fill != m_fills)
                                       return;
                                   auto* rest = new QFutureWatcher<void>(view);
                                   QObject::connect(rest, &QFutureWatcher<void>::finished, view, [rest, reading, list] {
                                       rest->deleteLater();
                                       list(reading->names());
                                   });
                                   // Read here when no worker can be started for it.
                                   const auto readAll
                                       = [reading] { reading->read(std::numeric_limits<long long>::max()); };
                                   rest->setFuture(folderReading().run(readAll, readAll));
                               });
    });
}

void followDrive(DirList& folders, DriveList& drives)
{
    try {
        folders.setPath(drives.drive());
    } catch (const Failure&) {
        drives.setDrive(folders.path());
    }
}

} // namespace platform
