#pragma once

#include "ui_tf_global_form5.h"

#include <QDialog>

class QToolButton;

// The frame of every screen of the library (tf_global_form5.ui): caption "<Inserir um Título>"
// until a screen sets its own, the white tool-bar panel Panel_ToolBar (37 px) with its top strip
// Panel_TopToolBar, the tool bar ToolBar1 and the bottom line Bevel_Panel, and below it the body
// Panel_Body where the screen's own content goes. It has no behaviour of its own: working screens
// derive from TF_Single_Form5.
//
// How a working screen is made. Its content is a Qt Designer form of class QWidget (tf_x.ui,
// class TF_X), set up into the body; its widgets, like the frame's, become members of the
// screen:
//
//   class TF_X : public TF_Single_Form5, public Ui_TF_X {
//   public:
//       explicit TF_X(QWidget* parent = nullptr) : TF_Single_Form5(parent) {
//           setObjectName(QStringLiteral("F_X"));
//           setupBody(static_cast<Ui_TF_X&>(*this)); // caption and size from the form
//           B_Novo = addToolButton(QStringLiteral("B_Novo"), QStringLiteral("&Novo"),
//                                  QStringLiteral("Incluir um registro")); // after B_Sair
//           ui::connectHandler(B_Novo, &QToolButton::clicked, this, &TF_X::B_NovoClick);
//           ui::runHandler(this, [this] { FormCreate(); }); // the screen's own creation step
//       }
//       QToolButton* B_Novo;
//       void FormCreate();
//       void FormShow() override; // calls TF_Single_Form5::FormShow() first
//       void B_NovoClick();
//   };
//
// The base's creation step has already run when the screen's constructor body starts. The names
// of the form's widgets and layouts must differ from the frame's (Layout_Global, Layout_ToolBar,
// Panel_*, ToolBar1, Bevel_Panel), since both sets are members of the screen.
class TF_Global_Form5 : public QDialog, public Ui_TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);
    ~TF_Global_Form5() override;

    // The content area; it has no layout until a form is set up in it.
    QWidget* body() const { return Panel_Body; }

    // Appends a tool-bar button (70 x 26, flat, caption under the glyph) named OBJECTNAME, with
    // CAPTION ("&" marks the access key) and HINT as its tool tip.
    QToolButton* addToolButton(const QString& objectName, const QString& caption, const QString& hint);

protected:
    // Sets FORM (a QWidget form's Ui class) up in the body; a window title given in the form
    // becomes the screen's caption and the form's size the body's.
    template <class Form> void setupBody(Form& form) {
        form.setupUi(body());
        adoptBodyForm();
    }

private:
    void adoptBodyForm();
};
