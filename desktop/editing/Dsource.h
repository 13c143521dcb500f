// Dsource: the Source Editor, a modal dialog over a node's water-quality
// source (quality, time pattern and source type).
#ifndef DSOURCE_H
#define DSOURCE_H

#include <QDialog>
#include <QLineEdit>

class QComboBox;
class QPushButton;

// Opens the editor for the node at the index of its category's list;
// "OK" stores the quality, the pattern and the type word into the node's
// three source slots and, when anything changed, shows the node in the
// property editor again, repaints it and sends the data-changed
// notification. Returns whether "OK" closed it.
bool EditSource(int nodeCategory, int index);

// A text box that takes only what a character filter lets through (see
// FilterChar), typed or pasted.
class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(unsigned char charFilter, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The text as the filter keeps it, character by character.
    QString Filtered(const QString& text) const;
    unsigned char charFilter_;
};

class TSourceForm : public QDialog {
    Q_OBJECT
public:
    explicit TSourceForm(const QString& nodeId, QWidget* parent = nullptr);

    void SetData(const QString& quality, const QString& pattern, const QString& typeWord);
    QString Quality() const;
    QString Pattern() const;
    QString TypeWord() const;
    // A box was edited or the choice differs from the opening one.
    bool Modified() const;

    TNumEdit* QualityEdit() const { return qualityEdit_; }
    QLineEdit* PatternEdit() const { return patternEdit_; }
    QComboBox* TypeBox() const { return typeBox_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* HelpButton() const { return helpButton_; }

    static constexpr int HELP_CONTEXT = 245;

private:
    TNumEdit* qualityEdit_ = nullptr;
    QLineEdit* patternEdit_ = nullptr;
    QComboBox* typeBox_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    int openingType_ = 0;
    bool edited_ = false;
};

#endif
