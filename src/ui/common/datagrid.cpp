/*
 * Shows a data set as a table that can be filtered, sorted and summed up in a footer. Data flows
 * from the DataSetModel through the filter proxy to the view, and a ticked box travels the same
 * way back. Filter boxes and footer texts are placed by sectionRect, so they follow the header
 * when columns are resized, moved or scrolled. A reset of the model rebuilds the boxes if the
 * fields differ, and changes in the proxy repaint the footer and emit rowsShownChanged. View rows
 * and data set rows differ once a filter or a sort applies, hence the mapping methods.
 */
#include "datagrid.h"

#include "displayformat.h"
#include "gridstyle.h"

#include "session/datamodule.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <map>

namespace ui {

// Keeps the rows whose cells contain the text of every filter box.
class ColumnFilterProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setColumnFilter(int column, const QString& text) {
        const QString trimmed = text.trimmed();
        // An unchanged text does not filter the rows again. Typing "ab" and then a space changes
        // nothing, since the text is trimmed. This also makes the second call from
        // DataGrid::setFilterText harmless. For a column not yet in the map, the lookup adds an
        // empty entry, which accepts all rows.
        if (filters_[column] == trimmed) {
            return;
        }
        filters_[column] = trimmed;
        invalidateFilter();
    }
    QString columnFilter(int column) const {
        // Uses find because the map's index operator would insert an entry, which a const method
        // cannot do.
        const auto it = filters_.find(column);
        return it != filters_.end() ? it->second : QString();
    }
    void clearFilters() {
        filters_.clear();
        invalidateFilter();
    }

protected:
    // The boxes combine as "and": the first filter that does not match rejects the row. Filters on
    // columns beyond the model's current count are ignored.
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override {
        for (const auto& [column, text] : filters_) {
            if (!text.isEmpty() && column < sourceModel()->columnCount() &&
                !cellText(sourceModel()->index(sourceRow, column, sourceParent))
                     .contains(text, Qt::CaseInsensitive)) {
                return false;
            }
        }
        return true;
    }

private:
    // Check-box cells have no display text, so their state stands in as "1" or "0". Other cells
    // are matched by the formatted text the user sees, not by the raw value.
    static QString cellText(const QModelIndex& index) {
        if (const QVariant check = index.data(Qt::CheckStateRole); check.isValid()) {
            return check.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
        }
        return index.data(Qt::DisplayRole).toString();
    }

    std::map<int, QString> filters_;
};

namespace {

// Check-box cells: the box centred in the cell, toggled by a click on it or by the space key.
class CheckBoxDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!isCheckCell(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const Qt::CheckState state = cell.checkState;
        // The style would draw its own indicator beside the text. Both are removed, so this first
        // step paints just the background and selection, and the centred box is drawn over it.
        cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        cell.text.clear();
        QStyle* style = styleOf(option);
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);

        QStyleOptionViewItem box = cell;
        box.rect = checkRect(option);
        // The focus flag is dropped so that the box itself gets no focus look; the cell has
        // already been drawn with it.
        box.state = (box.state & ~QStyle::State_HasFocus) |
                    (state == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
    }

    // Handles check cells entirely here, as the base class would look for the click at its own
    // indicator position instead of the centred box. A press on the box is consumed without effect
    // and the release toggles, so one click changes the value once.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (!isCheckCell(index) || !(index.flags() & Qt::ItemIsEnabled)) {
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return isClickOnBox(event, option);
        case QEvent::MouseButtonRelease:
            return isClickOnBox(event, option) && toggle(model, index);
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            return (key == Qt::Key_Space || key == Qt::Key_Select) && toggle(model, index);
        }
        default:
            return false;
        }
    }

private:
    static bool isCheckCell(const QModelIndex& index) {
        return (index.flags() & Qt::ItemIsUserCheckable) != 0;
    }
    static QStyle* styleOf(const QStyleOptionViewItem& option) {
        return option.widget != nullptr ? option.widget->style() : QApplication::style();
    }
    // Used both for painting and for the click test, so the area that reacts is the box that is
    // drawn. For example, a 16 by 16 indicator in a 60 by 20 cell starts 22 pixels from the left
    // and 2 from the top.
    static QRect checkRect(const QStyleOptionViewItem& option) {
        QStyle* style = styleOf(option);
        const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget),
                         style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget));
        return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
    }
    static bool isClickOnBox(QEvent* event, const QStyleOptionViewItem& option) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        return mouse->button() == Qt::LeftButton && checkRect(option).contains(mouse->position().toPoint());
    }
    static bool toggle(QAbstractItemModel* model, const QModelIndex& index) {
        // The index belongs to the proxy, which passes the change on to DataSetModel::setData,
        // where it reaches the data set.
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};

// The table of a grid: it says so across itself when it shows no row.
class GridView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The table paints first, since the message would otherwise be covered. The row count is
        // the proxy's, so the message also appears when the filter rejects all rows.
        QTableView::paintEvent(event);
        if (model() == nullptr || model()->rowCount() > 0) {
            return;
        }
        QPainter painter(viewport());
        painter.setPen(GridStyle::textColor);
        painter.drawText(viewport()->rect().adjusted(4, 4, -4, -4), int(Qt::AlignHCenter | Qt::AlignTop),
                         DataGrid::noDataText());
    }
};

} // namespace

// The footer row: each column's summary under the column, on button grey.
class GridFooter : public QWidget {
public:
    explicit GridFooter(DataGrid& grid)
        : QWidget(&grid)
        , grid_(grid) {
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), GridStyle::buttonFaceColor);
        painter.setPen(GridStyle::textColor);
        for (int column = 0; column < grid_.model()->columnCount(); ++column) {
            const QRect cell = grid_.sectionRect(column, height());
            // Hidden columns have an empty rectangle and get no summary.
            if (cell.isEmpty()) {
                continue;
            }
            const Qt::Alignment alignment = grid_.model()->column(column).alignment;
            // Just the horizontal part of the column's own alignment is used, and the text is
            // always centred vertically. A column without one puts its summary at the left, even
            // if the model aligns its numbers to the right.
            const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
            painter.drawText(cell.adjusted(4, 0, -4, 0),
                             int((horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter),
                             grid_.footerText(column));
        }
    }

private:
    DataGrid& grid_;
};

DataGrid::DataGrid(QWidget* parent)
    : QWidget(parent)
    , view_(new GridView(this))
    , model_(new DataSetModel(this))
    , proxy_(new ColumnFilterProxy(this))
    , filterRow_(new QWidget(this))
    , footer_(nullptr) {
    proxy_->setSourceModel(model_);
    // Sorting compares the raw values, not the formatted texts, so the number 9 comes before 10.
    proxy_->setSortRole(Qt::EditRole);
    view_->setModel(proxy_);
    // Toggling works although edit triggers are switched off below, because the view offers events
    // to the delegate before it considers the triggers.
    view_->setItemDelegate(new CheckBoxDelegate(view_));
    view_->setProperty("gridSuite", true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
    // Must come before sorting is enabled, because enabling it sorts at once by the indicator's
    // column. Column -1 means no sorting, which keeps the order of the data set until a header is
    // clicked.
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view_->setSortingEnabled(true);
    GridStyle::Default(*view_);
    // Created before the signals are connected, since both handlers below use the footer.
    footer_ = new GridFooter(*this);
    footer_->hide();
    setFocusProxy(view_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(filterRow_);
    layout->addWidget(view_, 1);
    layout->addWidget(footer_);

    QHeaderView* header = view_->horizontalHeader();
    // Scrolling moves the columns without resizing them, so the scroll bar triggers this as well
    // as the header.
    const auto reposition = [this] {
        placeFilterEditors();
        footer_->update();
    };
    connect(header, &QHeaderView::sectionResized, this, reposition);
    connect(header, &QHeaderView::sectionMoved, this, reposition);
    connect(header, &QHeaderView::geometriesChanged, this, reposition);
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, reposition);
    connect(model_, &QAbstractItemModel::modelReset, this, &DataGrid::rebuildFilterEditors);

    const auto shownChanged = [this] {
        footer_->update();
        emit rowsShownChanged();
    };
    // Connected to the proxy rather than the model, so that filtering and sorting are reported
    // too. Filtering arrives as rows inserted or removed, sorting as a changed layout.
    connect(proxy_, &QAbstractItemModel::modelReset, this, shownChanged);
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, shownChanged);
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, shownChanged);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, shownChanged);
    connect(proxy_, &QAbstractItemModel::dataChanged, this, shownChanged);
    rebuildFilterEditors();
}

// The child widgets and models are deleted by the base class, after members such as filterEditors_
// and summaries_ are gone. A signal sent at that point would run handlers that use destroyed
// members.
DataGrid::~DataGrid() {
    // Closing the widget moves the header once more: nothing of this grid may answer then.
    for (QObject* source : std::initializer_list<QObject*>{view_->horizontalHeader(),
                                                           view_->horizontalScrollBar(), model_, proxy_}) {
        QObject::disconnect(source, nullptr, this, nullptr);
    }
}

QSortFilterProxyModel* DataGrid::proxy() const {
    return proxy_;
}

void DataGrid::setColumns(std::vector<GridColumn> columns) {
    // Filters are stored by column number, so an old one would act on whichever new column took
    // that number.
    proxy_->clearFilters();
    model_->setColumns(std::move(columns));
}

void DataGrid::setDataSet(dbengine::DataSet* dataSet) {
    model_->setDataSet(dataSet);
}

void DataGrid::refresh() {
    model_->refresh();
}

void DataGrid::setTextColor(CellColor color) {
    model_->setTextColor(std::move(color));
}

void DataGrid::setFilterRowVisible(bool visible) {
    filterRow_->setVisible(visible);
}

bool DataGrid::isFilterRowVisible() const {
    // Tells whether the row was hidden explicitly. isVisible would also be false while the window
    // around the grid is not yet shown.
    return !filterRow_->isHidden();
}

void DataGrid::setFilterText(int column, const QString& text) {
    if (column >= 0 && static_cast<std::size_t>(column) < filterEditors_.size()) {
        // Setting the text makes the box call setColumnFilter through its signal. The direct call
        // further down covers a column that has no box.
        static_cast<QLineEdit*>(filterEditors_[static_cast<std::size_t>(column)])->setText(text);
    }
    proxy_->setColumnFilter(column, text);
}

QString DataGrid::filterText(int column) const {
    return proxy_->columnFilter(column);
}

void DataGrid::clearFilters() {
    for (QWidget* editor : filterEditors_) {
        static_cast<QLineEdit*>(editor)->clear();
    }
    // Also removes filters that belong to no box.
    proxy_->clearFilters();
}

std::vector<int> DataGrid::visibleSourceRows() const {
    std::vector<int> rows;
    const int count = proxy_->rowCount();
    rows.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        rows.push_back(sourceRow(row));
    }
    return rows;
}

int DataGrid::visibleRowCount() const {
    return proxy_->rowCount();
}

int DataGrid::sourceRow(int viewRow) const {
    // With five rows, no filter and the order reversed, view row 0 gives data set row 4. A view
    // row out of range gives -1, the row of an invalid index.
    return proxy_->mapToSource(proxy_->index(viewRow, 0)).row();
}

int DataGrid::currentSourceRow() const {
    const QModelIndex current = view_->currentIndex();
    return current.isValid() ? proxy_->mapToSource(current).row() : -1;
}

void DataGrid::setCurrentSourceRow(int row) {
    const QModelIndex current = view_->currentIndex();
    // Keeps the current column, or takes the first when there is none. A row rejected by the
    // filter has no place in the view and maps to an invalid index.
    const int column = current.isValid() ? current.column() : 0;
    view_->setCurrentIndex(proxy_->mapFromSource(model_->index(row, column)));
}

void DataGrid::setFooterVisible(bool visible) {
    footer_->setVisible(visible);
}

bool DataGrid::isFooterVisible() const {
    return !footer_->isHidden();
}

void DataGrid::setFooterSummary(int column, Summary summary) {
    if (column < 0) {
        return;
    }
    if (summaries_.size() <= static_cast<std::size_t>(column)) {
        // Fills any gap with empty functions: a first summary for column 3 makes four entries, and
        // footerText returns an empty text for the first three.
        summaries_.resize(static_cast<std::size_t>(column) + 1);
    }
    summaries_[static_cast<std::size_t>(column)] = std::move(summary);
    footer_->update();
}

QString DataGrid::footerText(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= summaries_.size()) {
        return {};
    }
    const Summary& summary = summaries_[static_cast<std::size_t>(column)];
    // Computed anew at each call, so a repaint is enough to bring the footer up to date. Summaries
    // run while painting and should stay quick.
    return summary ? summary(*this) : QString();
}

QString DataGrid::noDataText() {
    return session::gridText(QStringLiteral("scxGridNoDataInfoText"),
                             QStringLiteral("<Nenhum dado para exibir>"));
}

QString DataGrid::filterRowInfoText() {
    return session::gridText(QStringLiteral("scxGridFilterRowInfoText"),
                             QStringLiteral("Clique aqui para definir um filtro"));
}

QString DataGrid::filterHint(const QString& caption) {
    // The caption goes in after the text is looked up, so a translation may put "%1" where it
    // likes.
    return session::gridText(QStringLiteral("scxGridFilterHint"), QStringLiteral("Filtrar %1")).arg(caption);
}

DataGrid::Summary DataGrid::countSummary(const QString& format) {
    // The format is captured by value because the function is kept and called long after this
    // method returns.
    return [format](const DataGrid& grid) { return formatFloat(format, grid.visibleRowCount()); };
}

// The rectangle of a column for a strip as wide as the grid, such as the filter row or the footer.
// The section position already allows for scrolling: a column at 200, scrolled by 50, with a
// viewport starting at 1 in a view at 0, gives x = 151.
QRect DataGrid::sectionRect(int column, int height) const {
    const QHeaderView* header = view_->horizontalHeader();
    if (header->isSectionHidden(column)) {
        return {};
    }
    const int x =
        view_->geometry().x() + view_->viewport()->geometry().x() + header->sectionViewportPosition(column);
    return {x, 0, header->sectionSize(column), height};
}

void DataGrid::rebuildFilterEditors() {
    QStringList fields;
    for (const GridColumn& column : model_->columns()) {
        fields << column.field;
    }
    // Model resets also come from refresh and setDataSet, where the fields are the same. The check
    // for existing boxes lets the first call go on even when there are no columns yet, so that the
    // row gets its height.
    if (fields == editorFields_ && !filterEditors_.empty()) {
        return; // the same columns: the boxes and what the user typed stay
    }
    editorFields_ = fields;
    qDeleteAll(filterEditors_);
    filterEditors_.clear();
    // A throwaway box supplies the height, which is needed even when there are no columns.
    auto* probe = new QLineEdit(filterRow_);
    filterRow_->setFixedHeight(probe->sizeHint().height());
    delete probe;
    for (int column = 0; column < model_->columnCount(); ++column) {
        auto* editor = new QLineEdit(filterRow_);
        editor->setObjectName(QStringLiteral("filter_%1").arg(model_->column(column).field));
        editor->setToolTip(filterHint(model_->column(column).caption));
        editor->setPlaceholderText(filterRowInfoText());
        // Set before the signal is connected, so restoring the text does not set the filter again.
        editor->setText(proxy_->columnFilter(column));
        // The column number is fixed in the handler, which holds because a different list of
        // fields creates new boxes.
        connect(editor, &QLineEdit::textChanged, this,
                [this, column](const QString& text) { proxy_->setColumnFilter(column, text); });
        // A child added to a parent already on screen stays hidden until it is shown.
        editor->show();
        filterEditors_.push_back(editor);
    }
    placeFilterEditors();
}

void DataGrid::placeFilterEditors() {
    for (std::size_t column = 0; column < filterEditors_.size(); ++column) {
        const QRect cell = sectionRect(static_cast<int>(column), filterRow_->height());
        // A hidden column gives an empty rectangle, which hides its box too.
        filterEditors_[column]->setVisible(!cell.isEmpty());
        filterEditors_[column]->setGeometry(cell);
    }
}

} // namespace ui
