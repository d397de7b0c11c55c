#pragma once

#include "tf_global_form5.h"

class QAction;
class QKeyEvent;
class QMenu;

// The base of every working screen of the library (see TF_Global_Form5 for how a screen is
// made): the exit button B_Sair first on the tool bar, Esc closes the screen (a modal screen ends
// with QDialog::Rejected), and the Enter key moves on to the next field:
//   - on a plain table view (QTableView, QTableWidget) the current column moves one to the right,
//     from the last back to the first, and the key goes on to the view;
//   - in a multi-line text box, read-only or not, the key goes to the box (a line break where it
//     can be edited);
//   - anywhere else the key is swallowed and the focus moves to the next control in tab order
//     (also on the library's data grids, ui::DataGrid).
// The screen sees keys before its controls do.
class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);
    ~TF_Single_Form5() override;

    QToolButton* B_Sair; // "&Sair", "Fechar a tela"
    QMenu* PopupMenu3;   // the screen's context menu
    QAction* Sair1;      // "&Sair", Esc

    void B_SairClick();
    void Sair1Click();

protected:
    // Creation: lets the screens behind repaint, marks that a screen was created. Run by this
    // constructor.
    void FormCreate();
    // Every time the screen is shown: records its object name as the current screen's name.
    // Overrides call this first.
    virtual void FormShow();
    // Destruction: clears the current screen's name. Run by this destructor.
    void FormDestroy();
    // The Enter rule; true when the key is swallowed.
    bool FormKeyPress(QWidget& focused, const QKeyEvent& event);

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

namespace ui {
// Library-wide marks of the screens: whether one was ever created, and the object name of the
// screen shown last (empty once a screen is destroyed).
bool screenCreated();
QString currentScreenName();
} // namespace ui
