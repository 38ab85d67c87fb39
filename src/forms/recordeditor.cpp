#include "recordeditor.h"

#include "combobox.h"
#include "connection.h"
#include "dates.h"
#include "dberror.h"
#include "forms.h"
#include "guard.h"
#include "mainlist.h"
#include "memotext.h"
#include "messagebox.h"
#include "numbers.h"
#include "peerfields.h"
#include "query.h"
#include "querymodel.h"
#include "receivercommands.h"
#include "receptionlist.h"
#include "scheduletable.h"
#include "schema.h"
#include "ui_recordeditor.h"
#include "utf8.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <array>
#include <cmath>
#include <optional>
#include <sqlite3.h>

using data::utf8;
using platform::connectGuarded;
using platform::memoText;
using platform::setMemoText;

namespace {

// Frequencies as the user may type them: whole hertz, with a fraction after the locale's separator, or
// with a unit.
QString frequencyExample()
{
    const QString point = QLocale().decimalPoint();
    return utf8("145500000, 145") + point + utf8("5 МГц или 7100 кГц");
}

// What other programs' files said of the record that the log has no column for: shown, not edited.
QString keptFieldsText(const QList<QStringList>& fields)
{
    if (fields.isEmpty())
        return {};
    QStringList lines{utf8("Из файлов других программ (только для просмотра):")};
    for (const QStringList& f : fields)
        lines << f[0] + QStringLiteral(": ") + f[1] + QStringLiteral(" = ") + f[2];
    return lines.join(QLatin1Char('\n'));
}

} // namespace

RecordEditor::RecordEditor(data::Connection& connection, MainList& list, ReceiverCommands* receiver,
                           QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::RecordEditor>()), m_list(list), m_receiver(receiver)
{
    ui->setupUi(this);
    rxFrequencyCaption = ui->rxFrequencyCaption;
    rxFrequencyEdit = ui->rxFrequencyEdit;
    txFrequencyCaption = ui->txFrequencyCaption;
    txFrequencyEdit = ui->txFrequencyEdit;
    dateCaption = ui->dateCaption;
    dateEdit = ui->dateEdit;
    placeCaption = ui->placeCaption;
    placeEdit = ui->placeEdit;
    originCaption = ui->originCaption;
    originEdit = ui->originEdit;
    modeCaption = ui->modeCaption;
    modeBox = ui->modeBox;
    typeCaption = ui->typeCaption;
    typeBox = ui->typeBox;
    serviceCaption = ui->serviceCaption;
    serviceEdit = ui->serviceEdit;
    ownerCaption = ui->ownerCaption;
    ownerEdit = ui->ownerEdit;
    callSignsCaption = ui->callSignsCaption;
    callSignsMemo = ui->callSignsMemo;
    descriptionCaption = ui->descriptionCaption;
    descriptionMemo = ui->descriptionMemo;
    saveButton = ui->saveButton;
    cancelButton = ui->cancelButton;

    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(719, 299);
    forms::applyFormFont(this);
    forms::applyFormFont(saveButton, 16);
    forms::applyFormFont(cancelButton, 16);
    for (QLabel* label :
         {rxFrequencyCaption, txFrequencyCaption, dateCaption, placeCaption, originCaption, modeCaption,
          typeCaption, serviceCaption, ownerCaption, callSignsCaption, descriptionCaption})
        label->adjustSize();
    // A caption left of its box reads on the box's line of text: centred on the box, not on its top edge.
    for (QLabel* label : {rxFrequencyCaption, txFrequencyCaption, dateCaption, placeCaption, originCaption,
                          modeCaption, typeCaption, serviceCaption, ownerCaption}) {
        const QRect box = label->buddy()->geometry();
        label->move(label->x(), box.top() + (box.height() - label->height()) / 2);
    }
    // The frequency boxes give the unit beside them the room up to the call signs' column.
    for (QLineEdit* box : {rxFrequencyEdit, txFrequencyEdit})
        box->resize(100, box->height());
    for (QLineEdit* box : {rxFrequencyEdit, txFrequencyEdit}) {
        box->setToolTip(utf8("Частота в герцах или с единицей (Гц, кГц, МГц, ГГц; k, M, G), например %1")
                            .arg(frequencyExample()));
    }
    // The unit a bare number is taken in, in sight while one types (a placeholder would go with the first
    // digit).
    const auto unitLabel = [this](QLineEdit* box, const char* name) {
        auto* label = new QLabel(utf8("Гц"), this);
        label->setObjectName(QString::fromUtf8(name));
        label->adjustSize();
        const QRect at = box->geometry();
        label->move(at.right() + 3, at.top() + (at.height() - label->height()) / 2);
        return label;
    };
    rxFrequencyUnit = unitLabel(rxFrequencyEdit, "rxFrequencyUnit");
    txFrequencyUnit = unitLabel(txFrequencyEdit, "txFrequencyUnit");
    // Beside the left column of boxes, under them, where the window has room.
    // Outside the Tab chain, which goes from the boxes to «Сохранить» and «Отмена» and back to the first box
    // as it always has; the mnemonic reaches it from any box.
    takeButton = new QPushButton(utf8("С &приёмника"), this);
    takeButton->setObjectName(QStringLiteral("takeButton"));
    takeButton->setFocusPolicy(Qt::NoFocus);
    takeButton->setToolTip(
        utf8("Частота приема и модуляция — с приёмника (окно «Приёмник» в меню «Настройки»)"));
    takeButton->setAutoDefault(false);
    forms::applyFormFont(takeButton, 16);
    takeButton->setGeometry(112, 232, 121, 25);
    takeButton->setVisible(m_receiver != nullptr);
    // Under the call signs, left of the buttons: the one line of the record's times on air.
    onAirCaption = new QLabel(utf8("В эфире (UTC)"), this);
    onAirCaption->setObjectName(QStringLiteral("onAirCaption"));
    onAirEdit = new QLineEdit(this);
    onAirEdit->setObjectName(QStringLiteral("onAirEdit"));
    onAirEdit->setToolTip(utf8("Часы в эфире по UTC и дни, например 0600-0700 Mo-Fr; несколько — через «;»"));
    onAirCaption->setBuddy(onAirEdit);
    forms::applyFormFont(onAirCaption);
    forms::applyFormFont(onAirEdit);
    onAirCaption->move(248, 230);
    onAirCaption->adjustSize();
    onAirEdit->setGeometry(248, 246, 121, 21);
    setTabOrder(descriptionMemo, onAirEdit);
    setTabOrder(onAirEdit, saveButton);
    // Under «С приёмника», beside the Tab chain as it is: a reception now, and the record's receptions in a
    // small window of their own.
    markButton = new QPushButton(utf8("&Отметить приём"), this);
    markButton->setObjectName(QStringLiteral("markButton"));
    markButton->setToolTip(utf8("Приём сейчас: частота, модуляция и уровень сигнала — с приёмника"));
    receptionsButton = new QPushButton(utf8("Приё&мы…"), this);
    receptionsButton->setObjectName(QStringLiteral("receptionsButton"));
    receptionsButton->setToolTip(utf8("Приёмы записи, последний сверху"));
    for (QPushButton* b : {markButton, receptionsButton}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        forms::applyFormFont(b, 16);
    }
    receptionsButton->setGeometry(8, 232, 98, 25);
    markButton->setGeometry(8, 262, 225, 25);
    markButton->setVisible(m_receiver != nullptr);
    receptionList = new ReceptionList(this);
    receptionList->setObjectName(QStringLiteral("receptionList"));
    forms::applyFormFont(receptionList);
    forms::applyFormFont(receptionList->markButton, 16);
    forms::applyFormFont(receptionList->removeReceptionButton, 16);
    forms::applyFormFont(receptionList->saveReceptionButton, 16);
    receptionList->resize(receptionList->sizeHint().expandedTo(QSize(520, 200)));
    // Sized for their font now; the window's layout places them when it is shown.
    for (QPushButton* b : {receptionList->markButton, receptionList->removeReceptionButton,
                           receptionList->saveReceptionButton})
        b->resize(b->sizeHint());
    // The design-time texts, seen until a show runs to its end.
    modeBox->setText(QStringLiteral("edit5"));
    typeBox->setText(QStringLiteral("edit9"));

    recordQuery = new data::Query(&connection, this);
    recordQuery->setObjectName(QStringLiteral("recordQuery"));
    pickListQuery = new data::Query(&connection, this);
    pickListQuery->setObjectName(QStringLiteral("pickListQuery"));

    connectGuarded(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connectGuarded(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connectGuarded(takeButton, &QPushButton::clicked, this, [this] { takeFromReceiver(); });
    connectGuarded(markButton, &QPushButton::clicked, this, [this] { receptionList->mark(); });
    connectGuarded(receptionsButton, &QPushButton::clicked, this, [this] {
        receptionList->show();
        receptionList->raise();
    });
}

void RecordEditor::keyPressEvent(QKeyEvent* event)
{
    // Esc is «Отмена», as in the program's dialogs; the boxes leave it to the window (an open pick list
    // keeps its own).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        platform::guarded(this, [this] { cancel(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void RecordEditor::takeFromReceiver()
{
    if (!m_receiver)
        return;
    // The boxes as a user would fill them: the save is still the user's.
    m_receiver->take(this, [this](const QString& frequency, const QString& mode) {
        rxFrequencyEdit->setText(frequency);
        modeBox->setText(mode);
        forms::showTextFromStart({rxFrequencyEdit, modeBox->lineEdit()});
    });
}

RecordEditor::~RecordEditor() = default;

void RecordEditor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The log may close while the window is hidden: no handle of it is kept.
    receptionList->hide();
    receptionList->setRecord(nullptr, 0);
}

void RecordEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    forms::windowShown(this, event, m_shownBefore, [this] { loadBoxes(); });
}

void RecordEditor::fillPickList(platform::ComboBox* box, const QString& sql)
{
    pickListQuery->setSql(sql);
    pickListQuery->open();
    box->clearItems();
    box->addItem(QStringLiteral(" "));
    const int count = pickListQuery->recordCount();
    for (int n = 0; n < count; ++n) {
        box->addItem(pickListQuery->field(QStringLiteral("name")).asString());
        pickListQuery->next();
    }
    box->setItemIndex(0);
    pickListQuery->close();
}

void RecordEditor::bringUp()
{
    show();
    raise();
    activateWindow();
}

void RecordEditor::editCurrent()
{
    mode = Mode::Edit;
    bringUp();
}

void RecordEditor::addNew()
{
    mode = Mode::Add;
    bringUp();
}

void RecordEditor::addAt(double hz)
{
    addNew();
    rxFrequencyEdit->setText(ReceiverCommands::frequencyText(hz));
    forms::showTextFromStart({rxFrequencyEdit});
    if (m_receiver && m_receiver->isFollowing())
        takeFromReceiver();
}

void RecordEditor::loadBoxes()
{
    // A show that stops half way (the list closed, the file locked) leaves the boxes with another record's
    // texts, or half of them: a save must not write those.
    m_loaded = false;
    // Mode None (a double-click before F3 or Insert) edits the record under the cursor too; only an empty
    // list gives it a new record's form.
    const data::Query& list = m_list.list();
    m_showsRecord = mode == Mode::Edit || (mode == Mode::None && list.isActive() && list.recordCount() > 0);
    fillPickList(modeBox, QStringLiteral("select * from modes order by npp"));
    fillPickList(typeBox, QStringLiteral("select * from types order by npp"));
    if (m_showsRecord)
        loadRecord();
    else
        clearBoxes(); // Add, and None on an empty list: a new record
    m_shownRx = rxFrequencyEdit->text();
    m_shownTx = txFrequencyEdit->text();
    m_loaded = true;
}

void RecordEditor::loadRecord()
{
    m_loadedKey = int32_t(m_list.list().field(QStringLiteral("k")).asInteger());
    setWindowTitle(utf8("частота (id=") + QString::number(m_loadedKey) + QStringLiteral(")"));
    receptionList->setRecord(m_list.list().connection()->handle(), m_loadedKey);
    markButton->setEnabled(true);
    receptionsButton->setEnabled(true);
    recordQuery->setSql(QStringLiteral("select * from log where k=(:p0)"));
    recordQuery->setParameter(QStringLiteral("p0"), qint64(m_loadedKey));
    recordQuery->open();
    const auto column = [this](const char* name) {
        return recordQuery->field(QString::fromUtf8(name)).asString();
    };
    // As the grid shows them, with digits enough to save back the same value.
    const auto frequency = [this](const char* name) {
        return platform::displayText(recordQuery->field(QString::fromUtf8(name)).value());
    };
    rxFrequencyEdit->setText(frequency("freq_rx"));
    txFrequencyEdit->setText(frequency("freq_tx"));
    dateEdit->setText(data::dateForDisplay(column("data")));
    placeEdit->setText(column("qth_rx"));
    modeBox->setText(column("mode"));
    originEdit->setText(column("qth"));
    serviceEdit->setText(column("sl"));
    ownerEdit->setText(column("pr"));
    typeBox->setText(column("type"));
    setMemoText(callSignsMemo, column("call"));
    setMemoText(descriptionMemo, column("comment"));
    m_loadedOnAir = data::slotsText(data::readSlots(recordQuery->connection()->handle(), m_loadedKey));
    onAirEdit->setText(m_loadedOnAir);
    descriptionMemo->setToolTip(
        keptFieldsText(data::keptFieldsOf(recordQuery->connection()->handle(), m_loadedKey)));
    forms::showTextFromStart({rxFrequencyEdit, txFrequencyEdit, dateEdit, placeEdit, modeBox->lineEdit(),
                              originEdit, serviceEdit, ownerEdit, typeBox->lineEdit()});
    setWindowTitle(utf8("Частота"));
    cancelButton->setFocus();
}

void RecordEditor::clearBoxes()
{
    rxFrequencyEdit->clear();
    txFrequencyEdit->clear();
    dateEdit->setText(data::todayForDisplay());
    placeEdit->clear();
    modeBox->setText(QString());
    originEdit->clear();
    serviceEdit->clear();
    ownerEdit->clear();
    typeBox->setText(QString());
    callSignsMemo->clear();
    descriptionMemo->clear();
    onAirEdit->clear();
    m_loadedOnAir.clear();
    descriptionMemo->setToolTip(QString());
    setWindowTitle(utf8("Добавление новой записи"));
    receptionList->setRecord(nullptr, 0);
    markButton->setEnabled(false); // a new record has no receptions until it is saved
    receptionsButton->setEnabled(false);
    rxFrequencyEdit->setFocus();
}

// One box as the save writes it: its text, its column of the log and its parameter, the widths its pieces
// of the UPDATE and of the INSERT are padded to, and what the checks before the write need to know of it.
struct RecordEditor::SavedBox {
    enum class Kind { Text, Frequency, Date };
    // The statement has always padded its pieces to these widths; the signal type's are wider.
    struct Widths {
        int update = 16;
        int column = 11;
        int value = 11;
    };

    QString text;
    int column; // in data::kLogColumns
    int param;  // :pN
    Kind kind = Kind::Text;
    QLineEdit* edit = nullptr;       // the box that gets the focus back when its text is refused
    const QLabel* caption = nullptr; // the name the refusal gives it
    Widths widths = {};

    QString name() const { return QString::fromUtf8(data::kLogColumns[column]); }
    QString parameter() const { return QStringLiteral("p%1").arg(param); }
    QString marker() const { return QStringLiteral("(:%1)").arg(parameter()); }
    QString updatePiece() const { return (name() + u'=' + marker() + u',').leftJustified(widths.update); }
    QString nullPiece() const { return name() + QStringLiteral("=null,"); }
    QString columnPiece() const { return (name() + u',').leftJustified(widths.column); }
    QString valuePiece() const { return (marker() + u',').leftJustified(widths.value); }
};

namespace {

// The statement of a save: the UPDATE of the record with every box, or the INSERT of a new one with the
// filled boxes only.
template <class Boxes> QString saveStatement(const Boxes& boxes, bool editing)
{
    QString sql;
    if (editing) {
        sql = QStringLiteral("update log set ");
        for (const auto& box : boxes)
            sql += box.text.isEmpty() ? box.nullPiece() : box.updatePiece();
        sql += QStringLiteral("none=null       ");
        sql += QStringLiteral("where k=(:p0)   ");
    } else {
        sql = QStringLiteral("insert into log");
        sql += QStringLiteral("( ");
        for (const auto& box : boxes) {
            if (!box.text.isEmpty())
                sql += box.columnPiece();
        }
        sql += QStringLiteral("none)      ");
        sql += QStringLiteral("values(    ");
        for (const auto& box : boxes) {
            if (!box.text.isEmpty())
                sql += box.valuePiece();
        }
        sql += QStringLiteral("null)      ");
    }
    return sql;
}

} // namespace

RecordEditor::SavedBoxes RecordEditor::readBoxes(bool editing) const
{
    using Kind = SavedBox::Kind;
    // Columns by their place in the log's one column list; the parameters as the statement numbers them.
    const SavedBox freqRx{rxFrequencyEdit->text(), 1, 1, Kind::Frequency, rxFrequencyEdit,
                          rxFrequencyCaption};
    const SavedBox freqTx{txFrequencyEdit->text(), 2, 2, Kind::Frequency, txFrequencyEdit,
                          txFrequencyCaption};
    const SavedBox date{dateEdit->text(), 3, 3, Kind::Date, dateEdit, dateCaption};
    const SavedBox qthRx{placeEdit->text(), 4, 4};
    const SavedBox boxMode{modeBox->text(), 5, 5};
    const SavedBox qth{originEdit->text(), 6, 6};
    const SavedBox sl{serviceEdit->text(), 7, 7};
    const SavedBox pr{ownerEdit->text(), 8, 8};
    const SavedBox type{typeBox->text(), 9, 11, Kind::Text, nullptr, nullptr, {19, 13, 12}};
    const SavedBox call{memoText(callSignsMemo), 10, 9};
    const SavedBox comment{memoText(descriptionMemo), 11, 10};
    // The UPDATE lists the boxes in the window's order; the INSERT has the signal type last.
    if (editing)
        return {freqRx, freqTx, date, qthRx, boxMode, qth, sl, pr, type, call, comment};
    return {freqRx, freqTx, date, qthRx, boxMode, qth, sl, pr, call, comment, type};
}

void RecordEditor::bindBoxes(const SavedBoxes& boxes, const QString& sql)
{
    // A box whose text cannot be stored is named, and gets the focus back once the message is read.
    const auto refusal = [&sql](const SavedBox& box, const QString& why) {
        box.edit->setFocus();
        return data::DbError(
            utf8("Поле «%1»: ").arg(box.caption->text()) + why + utf8(" Ничего не сохранено."), sql);
    };
    for (const SavedBox& box : boxes) {
        if (box.text.isEmpty())
            continue;
        QString value = box.text;
        if (box.kind == SavedBox::Kind::Date) {
            // The column holds ISO dates; what cannot be read as a date is refused here, before anything
            // is written, as the engine refuses letters in a frequency.
            const std::optional<QString> iso = data::dateFromDisplay(value);
            if (!iso)
                throw refusal(box, utf8("«%1» не читается как дата. Введите дату в виде %2.")
                                       .arg(value, data::dateInputHint()));
            value = *iso;
        }
        if (box.kind == SavedBox::Kind::Frequency) {
            const data::TypedNumber number = data::frequencyFromDisplay(value);
            if (number.status == data::TypedNumber::NotANumber)
                throw refusal(box, utf8("«%1» не читается как частота. Введите частоту цифрами, в герцах или "
                                        "с единицей, например %2.")
                                       .arg(value, frequencyExample()));
            // The engine would store a number beyond the range of reals as infinity, which no list can show.
            if (number.status == data::TypedNumber::TooLarge)
                throw refusal(box, utf8("число «%1» слишком велико. Введите частоту, например %2.")
                                       .arg(value, frequencyExample()));
            // What no radio has, and the log's check would fail it; a value the record had is kept as it was.
            if (const double hz = number.text.toDouble();
                box.edit->isModified() && (hz < 0 || hz > data::kMaxFrequencyHz))
                throw refusal(box, utf8("«%1» вне диапазона радиочастот: частота бывает от 0 до 3000 ГГц. "
                                        "Введите частоту, например %2.")
                                       .arg(value, frequencyExample()));
            value = number.text;
        }
        recordQuery->setParameter(box.parameter(), value);
    }
}

void RecordEditor::save()
{
    if (!m_loaded)
        throw data::DbError(
            utf8("Запись не была загружена в окно: при его открытии произошла ошибка (о ней было "
                 "сообщение), и в полях могут быть тексты другой записи. Поэтому «Сохранить» ничего "
                 "не записывает. Закройте окно и откройте запись снова (F3 или Insert в списке)."));
    // F3 or Insert pressed while the window is open change the mode but not the boxes, so the save follows
    // the show.
    const bool editing = m_showsRecord;
    if (!settleBareFrequencies())
        return;
    const SavedBoxes boxes = readBoxes(editing);
    const QString sql = saveStatement(boxes, editing);
    recordQuery->setSql(sql);
    if (editing)
        recordQuery->setParameter(QStringLiteral("p0"), qint64(m_loadedKey));
    bindBoxes(boxes, sql);
    // Read before anything is written: a line that is no time saves nothing. Unchanged, it is not written,
    // so what it does not show (an EiBi slot's dates and language) stays.
    std::optional<QList<data::Slot>> times;
    if (const QString line = onAirEdit->text().simplified(); line != m_loadedOnAir) {
        times = data::parseSlotsText(line);
        if (!times) {
            onAirEdit->setFocus();
            throw data::DbError(
                utf8("«%1» не читается как время в эфире. Введите часы по UTC и дни, например "
                     "0600-0700 Mo-Fr, несколько — через «;».")
                    .arg(line));
        }
    }
    // A new row and the read of its key go together: with another program writing to the same file, the
    // largest key could otherwise be that program's row. The record's times on air go with it.
    std::optional<data::Transaction> together;
    if (!editing || times)
        together.emplace(*recordQuery->connection());
    recordQuery->execute();
    if (editing && recordQuery->rowsAffected() == 0)
        recordGone(sql);
    if (times) {
        sqlite3* db = recordQuery->connection()->handle();
        data::writeSlots(db, editing ? qint64(m_loadedKey) : qint64(sqlite3_last_insert_rowid(db)), *times);
        if (editing)
            together->commit();
    }
    refreshList(editing, together ? &*together : nullptr);
    hide();
    giveFocusToList();
}

QString RecordEditor::listUnit()
{
    pickListQuery->setSql(QStringLiteral("select str_val from vars where var_name='freq_in'"));
    pickListQuery->open();
    const QString stored = pickListQuery->field(QStringLiteral("str_val")).asString();
    pickListQuery->close();
    // The stored spelling of kilohertz has a capital К; the question spells it as the boxes take it.
    for (const QString& unit : {utf8("кГц"), utf8("МГц"), utf8("ГГц")}) {
        if (stored.compare(unit, Qt::CaseInsensitive) == 0)
            return unit;
    }
    return {}; // hertz or wavelength: a bare number is what the list shows
}

bool RecordEditor::settleBareFrequencies()
{
    // A bare number is hertz. One below 1 kHz while the list shows kilohertz or more is more likely the
    // list's unit left out («145,5» meant as 145,5 МГц) than a very low frequency (82 Гц is a real one), so
    // the user says which; the box then carries the unit chosen and is not asked about again.
    std::optional<QString> unit;
    struct Box {
        QLineEdit* edit;
        const QLabel* caption;
        const QString& shown;
    };
    for (const auto& [box, caption, shown] : {Box{rxFrequencyEdit, rxFrequencyCaption, m_shownRx},
                                              Box{txFrequencyEdit, txFrequencyCaption, m_shownTx}}) {
        const QString typed = box->text().trimmed();
        if (typed.isEmpty() || typed.back().isLetter() || box->text() == shown)
            continue;
        const data::TypedNumber number = data::frequencyFromDisplay(typed);
        if (number.status != data::TypedNumber::Ok)
            continue; // the save names the fault
        const double hertz = number.text.toDouble();
        if (hertz == 0 || std::abs(hertz) >= 1000)
            continue;
        if (!unit)
            unit = listUnit();
        if (unit->isEmpty())
            return true;
        const QString asListed = typed + u' ' + *unit;
        const QString asHertz = typed + utf8(" Гц");
        const int answer = platform::MessageBox::choose(
            this, caption->text(), asHertz + utf8(" или ") + asListed + u'?', asListed, asHertz);
        if (answer < 0) {
            box->setFocus();
            return false;
        }
        box->setText(answer == 0 ? asListed : asHertz);
    }
    return true;
}

void RecordEditor::recordGone(const QString& sql)
{
    // The record went away while the window was open (or none was under the cursor): the typed texts stay
    // in the boxes so that they are not lost. The window then shows what its next save does: it adds the
    // typed texts as a new record.
    m_showsRecord = false;
    setWindowTitle(utf8("Добавление новой записи"));
    const QString kept =
        utf8(" Ничего не сохранено. Введённое осталось в окне, и теперь окно добавляет новую "
             "запись: «Сохранить» добавит введённое как новую запись, «Отмена» закроет "
             "окно, ничего не записав.");
    if (m_loadedKey == 0)
        throw data::DbError(utf8("Запись не была открыта: список был пуст.") + kept, sql);
    // The list no longer shows it either: read anew, the cursor on the record that took its place.
    data::Query& list = m_list.list();
    if (list.isActive() && list.locate(QStringLiteral("k"), m_loadedKey)) {
        const int row = list.recordNumber() - 1;
        const int near = row + 1 < list.recordCount() ? row + 1 : row - 1;
        m_list.requeryAt(near >= 0 ? list.value(near, list.field(QStringLiteral("k")).index()).toLongLong()
                                   : 0);
    }
    throw data::DbError(
        utf8("Записи с ключом %1 больше нет в журнале: её удалили, пока она была открыта.").arg(m_loadedKey) +
            kept,
        sql);
}

void RecordEditor::refreshList(bool editing, data::Transaction* together)
{
    // The main list may be closed (its filter was rejected): the record is saved all the same, and there is
    // no list to re-read. Reporting a failure here would invite saving a new record twice.
    data::Query& list = m_list.list();
    const bool listOpen = list.isActive();
    qint64 key = 0;
    if (editing) {
        if (listOpen)
            key = list.field(QStringLiteral("k")).asInteger();
    } else {
        recordQuery->setSql(QStringLiteral("select max(k)as mk from log"));
        recordQuery->open();
        key = recordQuery->field(QStringLiteral("mk")).asInteger();
        together->commit();
    }
    if (listOpen)
        m_list.requeryAt(key);
}

void RecordEditor::cancel()
{
    hide();
    giveFocusToList();
}

void RecordEditor::giveFocusToList()
{
    QWidget& window = m_list.listWindow();
    window.raise();
    window.activateWindow();
}
