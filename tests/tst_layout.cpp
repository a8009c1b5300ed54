// The layout engine against fake forms and controls: capture, lookup, scaling, and the pass's guards.

#include "layout/rsform.h"
#include "support/fakeform.h"
#include "support/testmain.h"

#include <QList>
#include <QSizeF>
#include <QTest>

using fake::FakeControl;
using fake::FakeForm;
using layout::LayoutRecord;
using platform::Geometry;

namespace {

// The shapes of control the engine must tell apart.
enum class Kind { Box, List, NoHeight, RefusesHeight, RefusesWidth, Line, MenuItem };

// start holds Left, Top, Width, Height for a box and X1, Y1, X2, Y2 for a line; a kind without a
// height takes only the first three.
std::unique_ptr<FakeControl> make(Kind kind, const QList<double>& start, std::optional<int> index = std::nullopt)
{
    // Menu items come with an empty start list, so this branch has to return before the code below
    // reads start[0].
    if (kind == Kind::MenuItem)
        return FakeControl::menuItem(QStringLiteral("mnuitem"), index);
    if (kind == Kind::Line)
        return FakeControl::line(QStringLiteral("Line1"), start[0], start[1], start[2], start[3]);

    // A start list of three numbers gets a height of 0 for the moment. For NoHeight the property
    // itself is taken away below, so geometryOf() gives three values again and can be compared
    // with start directly.
    auto control = FakeControl::box(QStringLiteral("Box1"), start[0], start[1], start[2],
                                    start.size() > 3 ? start[3] : 0, index);
    switch (kind) {
    case Kind::List:
        control->addIntegralHeight();
        break;
    case Kind::NoHeight:
        control->removeProperty(Geometry::Height);
        break;
    case Kind::RefusesHeight:
        control->refuse(Geometry::Height);
        break;
    case Kind::RefusesWidth:
        control->refuse(Geometry::Width);
        break;
    // A plain box needs nothing more; lines and menu items have already returned above.
    default:
        break;
    }
    return control;
}

// What the control has now, in the order of make()'s start list.
QList<double> geometryOf(const FakeControl& control)
{
    static constexpr Geometry ends[] = {Geometry::X1, Geometry::Y1, Geometry::X2, Geometry::Y2};
    static constexpr Geometry box[] = {Geometry::Left, Geometry::Top, Geometry::Width, Geometry::Height};
    QList<double> values;
    // Both arrays must keep the same length: only then does the conditional yield an array that
    // the range-for can walk, rather than a pointer.
    for (Geometry property : control.isLine() ? ends : box) {
        // A property the control lacks is left out, not reported as 0. A menu item therefore gives
        // an empty list and a control without a height gives three values.
        if (const auto value = control.geometry(property))
            values << *value;
    }
    return values;
}

// Top, Left, Height, Width: the record's own order.
QList<int> boxOf(const LayoutRecord& entry)
{
    // The order differs from that of make(): a start of {1000, 810, 675, 300} is expected here as
    // {810, 1000, 300, 675}. For a line the same four fields hold Y1, X1, Y2, X2.
    return {entry.Top, entry.Left, entry.Height, entry.Width};
}

// A form whose resize event runs the engine, as a real window's handler does.
struct Fixture {
    explicit Fixture(double innerWidth = 6000, double innerHeight = 6000, double top = 0)
        : form(QStringLiteral("frmtest"), innerWidth, innerHeight, 0, top)
    {
        // A resizeInner() on this form runs a complete pass before it returns, so tests can check
        // the geometry on the next line. The handler keeps a pointer to the fixture, which must
        // therefore stay where it was built.
        form.onResize = [this] { engine.ResizeForm(form); };
    }
    // Declared before the form so that it is destroyed after it: the form's handler refers to the
    // engine.
    layout::rsform engine;
    FakeForm form;
};

} // namespace

// Columns and QFETCH carry their values through Qt's meta-type system, which has to know these
// types. The macro specialises a Qt template and so must stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(std::optional<bool>)

class LayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots as tests and calls a slot ending in _data first, to fill the
    // rows of the test it is named after. Each test builds its own engine, so no records pass from
    // one to the next.
    void captureControl_data();
    void captureControl();
    void captureForm();
    void findForm();
    void findControl_data();
    void findControl();
    void percentages_data();
    void percentages();
    void rescale_data();
    void rescale();
    void zeroCapturedSizeGivesZero();
    void highTopSkipsThePass_data();
    void highTopSkipsThePass();
    void formWithoutControlsIsNeverCaptured();
    void controlAddedAfterCaptureIsLeftAlone();
    void formOpenedAgainUsesFirstCapture();
    void callsDuringAPassDoNothing();
    void mdiChildIsFittedThenRestored();
    void noFitUnlessNewMdiChild_data();
    void noFitUnlessNewMdiChild();
};

// The rows pin how a position is stored: a negative x gets 75000 added, fractions round to the
// nearest integer with halves going to the even one, and what cannot be read or held becomes 0.
void LayoutTest::captureControl_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QList<double>>("start");
    QTest::addColumn<int>("index"); // -1: outside any control array
    QTest::addColumn<QList<int>>("stored"); // Top, Left, Height, Width

    using D = QList<double>;
    using I = QList<int>;
    QTest::newRow("box") << Kind::Box << D{1000, 810, 675, 300} << -1 << I{810, 1000, 300, 675};
    QTest::newRow("array element") << Kind::Box << D{1000, 810, 675, 300} << 3 << I{810, 1000, 300, 675};
    QTest::newRow("left -74000") << Kind::Box << D{-74000, 0, 500, 200} << -1 << I{0, 1000, 200, 500};
    QTest::newRow("left -75000") << Kind::Box << D{-75000, 0, 500, 200} << -1 << I{0, 0, 200, 500};
    // Further left than the offset reaches, the stored value stays negative: -80000 + 75000 =
    // -5000.
    QTest::newRow("left -80000") << Kind::Box << D{-80000, 0, 500, 200} << -1 << I{0, -5000, 200, 500};
    // Each half goes to its even neighbour: 1000.5 to 1000, 2.5 to 2, 1001.5 to 1002 and -0.5 to
    // 0. Rounding away from zero would give 1001, 3, 1002 and -1.
    QTest::newRow("halves to even") << Kind::Box << D{1000.5, 2.5, 1001.5, -0.5} << -1 << I{2, 1000, 0, 1002};
    // 3000000000 exceeds the largest 32-bit integer, 2147483647. Only the field concerned falls to
    // 0; the other three are still captured.
    QTest::newRow("beyond 32 bits") << Kind::Box << D{3e9, 810, 675, 300} << -1 << I{810, 0, 300, 675};
    QTest::newRow("list") << Kind::List << D{1000, 810, 675, 300} << -1 << I{810, 1000, 300, 675};
    QTest::newRow("no height property") << Kind::NoHeight << D{1000, 810, 675} << -1 << I{810, 1000, 0, 675};
    // The end points share the box's fields: Y1 goes to Top, X1 to Left, Y2 to Height and X2 to
    // Width. The offset applies to either x, here -100 + 75000 = 74900 and in the next row -300 +
    // 75000 = 74700.
    QTest::newRow("line") << Kind::Line << D{-100, 50, 300, 60} << -1 << I{50, 74900, 60, 300};
    QTest::newRow("line ending left of the form") << Kind::Line << D{100, 50, -300, 60} << -1 << I{50, 100, 60, 74700};
    // A control with no geometry still gets a record, with its index kept and the four measures at
    // 0.
    QTest::newRow("menu item") << Kind::MenuItem << D{} << 2 << I{0, 0, 0, 0};
}

void LayoutTest::captureControl()
{
    QFETCH(Kind, kind);
    QFETCH(QList<double>, start);
    QFETCH(int, index);
    QFETCH(QList<int>, stored);

    layout::rsform engine;
    const auto made = make(kind, start, index < 0 ? std::nullopt : std::optional<int>(index));
    FakeControl& control = *made;

    QCOMPARE(engine.AddControlRecord(control, QStringLiteral("frmtest")), 0);
    QCOMPARE(engine.ControlCount(), 1);
    const LayoutRecord& entry = engine.ControlRecords().front();
    QCOMPARE(entry.Name, control.name());
    // The record has no mark for "outside an array": such a control is stored with index 0, just
    // like the first element of an array. findControl_data() shows what follows for lookups.
    QCOMPARE(entry.Index, std::max(index, 0));
    QCOMPARE(entry.FormName, QStringLiteral("frmtest"));
    QCOMPARE(boxOf(entry), stored);
    QCOMPARE(entry.ClientHeight, 0);
    QCOMPARE(entry.ClientWidth, 0);
    // The capture reads only; a list is freed from whole rows.
    QCOMPARE(geometryOf(control), start);
    // The other kinds are built without this property, so only the list can be asked for it.
    if (kind == Kind::List)
        QCOMPARE(control.integralHeight(), std::optional<bool>(false));
}

void LayoutTest::captureForm()
{
    layout::rsform engine;
    // The last two arguments are left and top. The half in the width shows that form sizes round
    // like control positions: both 6000.5 inside and 6120.5 outside go down to the even number.
    FakeForm form(QStringLiteral("frmtest"), 6000.5, 4000, 300, 450);
    form.add(FakeControl::box(QStringLiteral("Image1"), 0, 0, 100, 100, 0));
    form.add(FakeControl::box(QStringLiteral("Image1"), 100, 0, 100, 100, 1));
    form.add(FakeControl::line(QStringLiteral("Line1"), 0, 0, 500, 0));
    form.add(FakeControl::menuItem(QStringLiteral("mnufile")));

    QCOMPARE(engine.AddFormRecord(form), 0);
    // After the name come index, owning form (empty for a form's own record), Top, Left, Height,
    // Width, ClientHeight and ClientWidth. The fake's frame adds 120 to the inner width and 480 to
    // the inner height, hence 6120 and 4480.
    const LayoutRecord expected{QStringLiteral("frmtest"), 0, QString(), 450, 300, 4480, 6120, 4000, 6000};
    QCOMPARE(engine.FormRecords(), std::vector<LayoutRecord>{expected});
    QStringList captured;
    for (const LayoutRecord& entry : engine.ControlRecords())
        captured << QStringLiteral("%1(%2)").arg(entry.Name).arg(entry.Index);
    QCOMPARE(captured, (QStringList{"Image1(0)", "Image1(1)", "Line1(0)", "mnufile(0)"}));

    // Captured again, the form gets a second entry but its controls keep their first ones.
    QCOMPARE(engine.AddFormRecord(form), 1);
    // The value returned is the position of the new entry, so a second capture gives 1. The four
    // controls are found by form, name and index and are not added again.
    QCOMPARE(engine.FormCount(), 2);
    QCOMPARE(engine.ControlCount(), 4);
}

void LayoutTest::findForm()
{
    layout::rsform engine;
    FakeForm form(QStringLiteral("frmtest"), 6000, 6000);
    FakeForm otherCase(QStringLiteral("frmTest"), 6000, 6000);
    FakeControl& control = form.add(FakeControl::box(QStringLiteral("Text1"), 0, 0, 10, 10));

    // Looking up in an engine that holds no records must answer -1, for forms and controls alike.
    QCOMPARE(engine.FindFormRecord(form), -1);
    QCOMPARE(engine.FindControlRecord(control, form.name()), -1);
    engine.AddFormRecord(form);
    QCOMPARE(engine.FindFormRecord(form), 0);
    QCOMPARE(engine.FindFormRecord(otherCase), -1);
}

void LayoutTest::findControl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index"); // -1: outside any control array
    QTest::addColumn<QString>("formName");
    QTest::addColumn<int>("found");

    // The expected positions follow the order in which findControl() adds its controls: Image1(0)
    // is 0, Image1(1) is 1, Text1 is 2 and mnurecent(1) is 3.
    const QString form = QStringLiteral("frmtest");
    QTest::newRow("array element") << "Image1" << 1 << form << 1;
    QTest::newRow("outside an array: first with the name") << "Image1" << -1 << form << 0;
    // A control without an index is matched by form and name alone, so it finds this entry
    // although that was captured with index 1.
    QTest::newRow("outside an array: whatever the entry's index") << "mnurecent" << -1 << form << 3;
    QTest::newRow("index not captured") << "Image1" << 7 << form << -1;
    QTest::newRow("name alone") << "Text1" << -1 << form << 2;
    QTest::newRow("index where the entry has none") << "Text1" << 5 << form << -1;
    QTest::newRow("index 0 matches an entry outside an array") << "Text1" << 0 << form << 2;
    QTest::newRow("name differs in case") << "image1" << 0 << form << -1;
    QTest::newRow("other form") << "Image1" << 0 << "frmother" << -1;
}

void LayoutTest::findControl()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, formName);
    QFETCH(int, found);

    layout::rsform engine;
    FakeForm form(QStringLiteral("frmtest"), 6000, 6000);
    form.add(FakeControl::box(QStringLiteral("Image1"), 0, 0, 10, 10, 0));
    form.add(FakeControl::box(QStringLiteral("Image1"), 0, 0, 10, 10, 1));
    form.add(FakeControl::box(QStringLiteral("Text1"), 0, 0, 10, 10));
    form.add(FakeControl::menuItem(QStringLiteral("mnurecent"), 1));
    engine.AddFormRecord(form);

    // The probe is a new box that belongs to no form. Even the menu entry is found through it,
    // since neither the object's identity nor its kind takes part in the match.
    const auto probe = FakeControl::box(name, 0, 0, 10, 10, index < 0 ? std::nullopt : std::optional<int>(index));
    QCOMPARE(engine.FindControlRecord(*probe, formName), found);
}

void LayoutTest::percentages_data()
{
    QTest::addColumn<QSizeF>("captured"); // inner width, height
    QTest::addColumn<QSizeF>("current");
    QTest::addColumn<int>("wp");
    QTest::addColumn<int>("hp");

    QTest::newRow("unchanged") << QSizeF(6000, 6000) << QSizeF(6000, 6000) << 100 << 100;
    QTest::newRow("wider") << QSizeF(6000, 6000) << QSizeF(9000, 6000) << 150 << 100;
    // 4000 x 100 / 6000 is 66.67 and gives 66: the division by the captured size drops the
    // fraction.
    QTest::newRow("shorter truncates") << QSizeF(6000, 6000) << QSizeF(6000, 4000) << 100 << 66;
    // Two different zeros: a captured width of 0 gives 0 percent instead of a division by zero,
    // while a current height of 0 is an ordinary 0 percent of 6000.
    QTest::newRow("captured at 0") << QSizeF(0, 6000) << QSizeF(9000, 0) << 0 << 0;
    QTest::newRow("half rounds down to even") << QSizeF(1, 1) << QSizeF(0.125, 1) << 12 << 100;
    // Rounding happens on the product with 100, before the division: 0.375 x 100 = 37.5 becomes 38
    // and is then divided by 1. Truncation alone would give 37 here.
    QTest::newRow("half rounds up to even") << QSizeF(1, 1) << QSizeF(0.375, 1) << 38 << 100;
}

void LayoutTest::percentages()
{
    QFETCH(QSizeF, captured);
    QFETCH(QSizeF, current);
    QFETCH(int, wp);
    QFETCH(int, hp);

    layout::rsform engine;
    FakeForm form(QStringLiteral("frmtest"), captured.width(), captured.height());
    form.add(FakeControl::box(QStringLiteral("Text1"), 0, 0, 10, 10));
    // The first question captures the form.
    QVERIFY(engine.HeightPercent(form).has_value());
    QCOMPARE(engine.FormCount(), 1);

    // This form has no resize handler, so only its size changes; the two questions below work out
    // the percentages afresh against the size captured above.
    form.resizeInner(current.width(), current.height());
    QCOMPARE(engine.WidthPercent(form), std::optional<int>(wp));
    QCOMPARE(engine.HeightPercent(form), std::optional<int>(hp));
    QCOMPARE(engine.FormCount(), 1);
}

void LayoutTest::rescale_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QList<double>>("start");
    QTest::addColumn<QSizeF>("resized"); // inner size after the capture at 6000 x 6000
    QTest::addColumn<QList<double>>("expected");
    // Over both passes: three each time, whatever became of the one before; a move whose values
    // cannot be formed is not made.
    QTest::addColumn<int>("moves");

    using D = QList<double>;
    const D box{1000, 810, 675, 300};
    // 9000 against 6000 is 150 percent: left 1000 becomes 1500, and width 675 becomes 1012.5, cut
    // to 1012. Top and height stay at 100 percent.
    QTest::newRow("wider") << Kind::Box << box << QSizeF(9000, 6000) << D{1500, 810, 1012, 300} << 6;
    // At 66 percent, 810 becomes 534.6 and is cut to 534, and 300 becomes 198.
    QTest::newRow("shorter") << Kind::Box << box << QSizeF(6000, 4000) << D{1000, 534, 675, 198} << 6;
    QTest::newRow("parked left") << Kind::Box << D{-74000, 810, 675, 300} << QSizeF(9000, 6000)
                                 << D{-73500, 810, 1012, 300} << 6;
    // -5001 x 150 / 100 is -7501.5: toward zero, then off the form again.
    QTest::newRow("parked left truncates toward zero")
        << Kind::Box << D{-80001, 810, 675, 300} << QSizeF(9000, 6000) << D{-82501, 810, 1012, 300} << 6;
    const QSizeF widerShorter(9000, 4000);
    QTest::newRow("refuses a height") << Kind::RefusesHeight << box << widerShorter << D{1500, 534, 1012, 300} << 6;
    // A refused width costs the height too: it stays at 300 instead of going to 198, while left
    // and top still follow. In the row above, a refused height leaves the other three scaled.
    QTest::newRow("refuses a width") << Kind::RefusesWidth << box << widerShorter << D{1500, 534, 675, 300} << 6;
    QTest::newRow("no height property") << Kind::NoHeight << D{1000, 810, 675} << widerShorter << D{1500, 534, 1012}
                                        << 6;
    // 1500000 x 3000 has no 32-bit form: the width stays, the place still follows.
    QTest::newRow("width too large to scale")
        << Kind::Box << D{1000, 810, 1500000, 300} << QSizeF(180000, 6000) << D{30000, 810, 1500000, 300} << 4;
    // X1 was parked: 74900 x 150 / 100 - 75000.
    QTest::newRow("line") << Kind::Line << D{-100, 50, 300, 60} << widerShorter << D{37350, 33, 450, 39} << 0;
    // Even without any geometry the control is asked to move three times in each pass; the failed
    // moves do no harm to the pass.
    QTest::newRow("menu item") << Kind::MenuItem << D{} << widerShorter << D{} << 6;
}

void LayoutTest::rescale()
{
    QFETCH(Kind, kind);
    QFETCH(QList<double>, start);
    QFETCH(QSizeF, resized);
    QFETCH(QList<double>, expected);
    QFETCH(int, moves);

    Fixture f;
    FakeControl& control = f.form.add(make(kind, start));

    // The first pass captures and puts every control where it already is.
    f.engine.ResizeForm(f.form);
    QCOMPARE(f.engine.FormCount(), 1);
    QCOMPARE(geometryOf(control), start);

    // The form's handler runs the second pass inside this call.
    f.form.resizeInner(resized.width(), resized.height());
    QCOMPARE(geometryOf(control), expected);
    // The count covers both passes. For the width that is too large it is 3 + 1: in the second
    // pass only the move without a width can be formed.
    QCOMPARE(control.moveCalls(), moves);
    // Lines are not moved; their four end-point coordinates are written one by one, 4 in each of
    // the two passes.
    QCOMPARE(control.endPointWrites(), kind == Kind::Line ? 8 : 0);
    QVERIFY(!f.engine.LayoutBusy());
}

void LayoutTest::zeroCapturedSizeGivesZero()
{
    Fixture f(0, 6000);
    FakeControl& box = f.form.add(FakeControl::box(QStringLiteral("Box1"), 1000, 810, 675, 300));
    FakeControl& parked = f.form.add(FakeControl::box(QStringLiteral("Box2"), -74000, 810, 675, 300));

    f.engine.ResizeForm(f.form);
    f.form.resizeInner(9000, 6000);
    QCOMPARE(geometryOf(box), (QList<double>{0, 810, 0, 300}));
    // The parked box is stored at 1000, which 0 percent turns into 0; taking the offset off again
    // leaves -75000. It stays off the form instead of landing at its left edge.
    QCOMPARE(geometryOf(parked), (QList<double>{-75000, 810, 0, 300}));
}

void LayoutTest::highTopSkipsThePass_data()
{
    QTest::addColumn<double>("top");
    QTest::addColumn<bool>("skipped");

    QTest::newRow("29999") << 29999.0 << false;
    // The limit itself already counts as too low: 30000 is skipped, 29999 is not.
    QTest::newRow("exactly 30000") << 30000.0 << true;
    QTest::newRow("far below") << 45000.0 << true;
}

void LayoutTest::highTopSkipsThePass()
{
    QFETCH(double, top);
    QFETCH(bool, skipped);

    // Not captured while it sits that low.
    Fixture f(6000, 6000, top);
    FakeControl& control = f.form.add(FakeControl::box(QStringLiteral("Box1"), 1000, 810, 675, 300));
    f.engine.ResizeForm(f.form);
    QCOMPARE(f.engine.FormCount(), skipped ? 0 : 1);
    QVERIFY(!f.engine.LayoutBusy());

    // Captured, then resized while low.
    f.form.setTop(0);
    // In the skipped rows this is the first capture. In the other row the form is already
    // captured, and this pass at an unchanged size leaves the control where it is.
    f.engine.ResizeForm(f.form);
    f.form.setTop(top);
    f.form.resizeInner(9000, 6000);
    const QList<double> captured{1000, 810, 675, 300};
    const QList<double> scaled{1500, 810, 1012, 300};
    QCOMPARE(geometryOf(control), skipped ? captured : scaled);
    QVERIFY(!f.engine.LayoutBusy());

    // A later call from a normal place does the pass.
    f.form.setTop(1000);
    f.engine.ResizeForm(f.form);
    // The row that was not skipped has now been scaled twice and shows the same numbers, because a
    // pass starts from the captured values and not from the current ones.
    QCOMPARE(geometryOf(control), scaled);
}

void LayoutTest::formWithoutControlsIsNeverCaptured()
{
    Fixture f;
    f.engine.ResizeForm(f.form);
    f.form.resizeInner(9000, 6000);
    QCOMPARE(f.engine.FormCount(), 0);
    QCOMPARE(f.engine.ControlCount(), 0);
    QVERIFY(!f.engine.LayoutBusy());

    // Its first control makes the next pass the first: captured as it is then.
    FakeControl& control = f.form.add(FakeControl::box(QStringLiteral("Box1"), 1000, 810, 675, 300));
    f.engine.ResizeForm(f.form);
    QCOMPARE(f.engine.FormCount(), 1);
    // The size at capture is the reference: the form counts as 100 percent at 9000, not at the
    // 6000 it was opened with, so the control does not move.
    QCOMPARE(f.engine.FormRecords().front().ClientWidth, 9000);
    QCOMPARE(geometryOf(control), (QList<double>{1000, 810, 675, 300}));
}

void LayoutTest::controlAddedAfterCaptureIsLeftAlone()
{
    Fixture f;
    FakeControl& captured = f.form.add(FakeControl::box(QStringLiteral("Box1"), 1000, 810, 675, 300));
    f.engine.ResizeForm(f.form);
    FakeControl& late = f.form.add(FakeControl::box(QStringLiteral("Box2"), 2000, 810, 675, 300));

    f.form.resizeInner(9000, 6000);
    QCOMPARE(geometryOf(captured), (QList<double>{1500, 810, 1012, 300}));
    // Without a record there is nothing to scale from, and a pass does not add one for a form
    // already captured. Hence no moves and still one control record.
    QCOMPARE(geometryOf(late), (QList<double>{2000, 810, 675, 300}));
    QCOMPARE(late.moveCalls(), 0);
    QCOMPARE(f.engine.ControlCount(), 1);
}

void LayoutTest::formOpenedAgainUsesFirstCapture()
{
    layout::rsform engine;
    {
        FakeForm first(QStringLiteral("frmtest"), 6000, 6000);
        first.add(FakeControl::box(QStringLiteral("Box1"), 1000, 810, 675, 300));
        engine.ResizeForm(first);
    }
    // Entries are keyed by name: a new window of that name scales from the old capture, not from
    // where its control happens to start.
    FakeForm again(QStringLiteral("frmtest"), 9000, 6000);
    FakeControl& control = again.add(FakeControl::box(QStringLiteral("Box1"), 4000, 100, 50, 50));
    engine.ResizeForm(again);
    // 150 percent of the first window's 1000 and 675. Scaling from the new window's own control
    // would have given 6000 and 75.
    QCOMPARE(geometryOf(control), (QList<double>{1500, 810, 1012, 300}));
    QCOMPARE(engine.FormCount(), 1);
    QCOMPARE(engine.ControlCount(), 1);
}

void LayoutTest::callsDuringAPassDoNothing()
{
    Fixture f;
    FakeForm other(QStringLiteral("frmother"), 6000, 6000);
    FakeControl& otherControl = other.add(FakeControl::box(QStringLiteral("Box1"), 1000, 810, 675, 300));
    FakeControl& first = f.form.add(FakeControl::box(QStringLiteral("Box1"), 1000, 810, 675, 300));
    FakeControl& second = f.form.add(FakeControl::box(QStringLiteral("Box2"), 2000, 810, 675, 300));

    int nested = 0;
    bool busyThroughout = true;
    first.onChange = [&] {
        // The nested calls may change this control again and so call back into this function; the
        // counter keeps the test itself from recursing.
        if (nested > 0)
            return;
        ++nested;
        f.engine.ResizeForm(f.form);
        // This also triggers the form's handler, so a third call reaches the busy engine. The new
        // width itself stays: 200 percent of the captured 6000, which the second control shows
        // below.
        f.form.resizeInner(12000, 6000);
        f.engine.ResizeForm(other);
        busyThroughout = busyThroughout && f.engine.LayoutBusy();
        --nested;
    };

    f.engine.ResizeForm(f.form);
    QVERIFY(busyThroughout);
    QVERIFY(!f.engine.LayoutBusy());
    // One pass: three moves for each control of this form, none for the other form.
    QCOMPARE(first.moveCalls(), 3);
    QCOMPARE(second.moveCalls(), 3);
    QCOMPARE(otherControl.moveCalls(), 0);
    QCOMPARE(f.engine.FormCount(), 1);
    // The nested resize came after the capture, so the second control already follows it.
    QCOMPARE(geometryOf(second), (QList<double>{4000, 810, 1350, 300}));
}

void LayoutTest::mdiChildIsFittedThenRestored()
{
    Fixture f(9000, 7000);
    f.form.setMdiAnswer(true);
    f.form.setVisible(false);
    FakeControl& box = f.form.add(FakeControl::box(QStringLiteral("Box1"), 1000, 500, 2000, 1000));
    FakeControl& line = f.form.add(FakeControl::line(QStringLiteral("Line1"), 300, 2500, 4000, 2600));
    f.form.add(FakeControl::menuItem(QStringLiteral("mnufile")));
    int resizes = 0;
    // Replaces the fixture's handler with one that also counts, so that the resizes caused by the
    // engine's own size writes can be seen.
    f.form.onResize = [&] {
        ++resizes;
        f.engine.ResizeForm(f.form);
    };

    f.engine.ResizeForm(f.form);

    // Fitted to the line's far end (4000 + 200, 2600 + 500) and captured at that size.
    const LayoutRecord& entry = f.engine.FormRecords().front();
    QCOMPARE(entry.Width, 4200);
    QCOMPARE(entry.Height, 3100);
    // The frame's 120 and 480 come off the fitted size: 4200 - 120 = 4080 and 3100 - 480 = 2620.
    QCOMPARE(entry.ClientWidth, 4080);
    QCOMPARE(entry.ClientHeight, 2620);
    // Then given back its size and laid out again: wp 900000 / 4080 = 220, hp 700000 / 2620 = 267.
    QCOMPARE(f.form.width(), 9120.0);
    QCOMPARE(f.form.height(), 7480.0);
    QCOMPARE(geometryOf(box), (QList<double>{2200, 1335, 4400, 2670}));
    QCOMPARE(geometryOf(line), (QList<double>{660, 6675, 8800, 6942}));
    // Two passes of three moves, one at the fitted size and one after the size is given back.
    QCOMPARE(box.moveCalls(), 6);
    // Width and height are written separately, once to fit and once to restore. Each write fires
    // the handler, hence four resizes, but the calls made from there meet a busy engine and add no
    // moves.
    QCOMPARE(f.form.sizeWrites(), 4);
    QCOMPARE(resizes, 4);
    // Its visibility is not written back: the one write is this test's own.
    QCOMPARE(f.form.visibilityWrites(), 1);
    QVERIFY(!f.form.visible());
    QVERIFY(!f.engine.LayoutBusy());

    // Once captured, a child gets a plain pass.
    f.form.resizeInner(4080, 2620);
    // At exactly the captured inner size both percentages are 100 and the box is back at its first
    // numbers. The size writes stay at 4, so nothing was fitted again.
    QCOMPARE(geometryOf(box), (QList<double>{1000, 500, 2000, 1000}));
    QCOMPARE(box.moveCalls(), 9);
    QCOMPARE(f.form.sizeWrites(), 4);
}

void LayoutTest::noFitUnlessNewMdiChild_data()
{
    QTest::addColumn<std::optional<bool>>("mdiChild");
    QTest::addColumn<bool>("refusesSize");
    QTest::addColumn<int>("visibilityWrites");

    QTest::newRow("not a child") << std::optional<bool>(false) << false << 1;
    QTest::newRow("cannot tell") << std::optional<bool>() << false << 1;
    // The only row in which the engine leaves the visibility alone; for the other two it writes it
    // once during the first pass.
    QTest::newRow("child that refuses the fit") << std::optional<bool>(true) << true << 0;
}

void LayoutTest::noFitUnlessNewMdiChild()
{
    QFETCH(std::optional<bool>, mdiChild);
    QFETCH(bool, refusesSize);
    QFETCH(int, visibilityWrites);

    Fixture f(9000, 7000);
    f.form.setMdiAnswer(mdiChild);
    if (refusesSize)
        f.form.refuseSize();
    FakeControl& box = f.form.add(FakeControl::box(QStringLiteral("Box1"), 1000, 500, 2000, 1000));

    f.engine.ResizeForm(f.form);
    const LayoutRecord& entry = f.engine.FormRecords().front();
    // Captured at the full 9000 x 7000, not at a size fitted around the box, in all three rows.
    // Both percentages are then 100, so the box keeps its place.
    QCOMPARE(entry.ClientWidth, 9000);
    QCOMPARE(entry.ClientHeight, 7000);
    QCOMPARE(f.form.width(), 9120.0);
    QCOMPARE(f.form.height(), 7480.0);
    QCOMPARE(geometryOf(box), (QList<double>{1000, 500, 2000, 1000}));
    QCOMPARE(f.form.visibilityWrites(), visibilityWrites);
    QVERIFY(f.form.visible());
    QVERIFY(!f.engine.LayoutBusy());
}

// The class uses Q_OBJECT inside a .cpp file, so its generated meta-object code has to be included
// in this same file, after the class definition.
PIXOLET_TEST_MAIN(LayoutTest)
#include "tst_layout.moc"
