// The assistant window against the local HTTPS stand-in for the chat service: what the
// server receives turn by turn, what the window shows while and after a reply streams, Done
// mid-stream, several windows, and windows closed under a running request.
#include "gui/assistant_fixture.h"
#include "integration/chat_test_server.h"

#include <QFile>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

const QString TOKEN = QStringLiteral("sk-flows-9c1d");
const QString REPLY = QStringLiteral("Hello, w\u00f6rld \u4e2d \U0001F600"); // of /stream
// An upper bound, not a delay: the QTRY macros poll and go on as soon as their condition holds.
constexpr int REQUEST_MS = 10000;

// Set only between initTestCase and cleanupTestCase; url(), Gate, Fixture and last_received() all
// dereference it.
ChatTestServer *server = nullptr;

QString url(const std::string &path) {
    return QString::fromStdString(server->url(path));
}

// What the server received last: the model, and the messages as "role: content".
struct Received {
    QString model;
    QStringList messages;
};
// Parses twice, because the record is JSON whose "body" is a string that itself holds JSON. The
// server keeps one last request for all windows, so read it before another one is sent.
Received last_received() {
    const auto record = nlohmann::json::parse(server->last_request());
    // The recorder keeps the body as Latin-1 text; our body is pure ASCII.
    const auto body = nlohmann::json::parse(record["body"].get<std::string>());
    Received out{QString::fromStdString(body["model"].get<std::string>()), {}};
    for (const auto &message : body["messages"])
        out.messages << QString::fromStdString(message["role"].get<std::string>() + ": " +
                                               message["content"].get<std::string>());
    return out;
}

QString turn(const char *role, const QString &content) {
    return QString::fromUtf8(role) + QStringLiteral(": ") + content;
}

// True after success and failure alike, as both enable the button and empty the input box. It also
// holds in a fresh window, so it means something only after press_generate, which fills the box
// and so makes it false at once.
bool request_over(const Assistant &a) {
    return a.gen_btn->isEnabled() && a.ai_in_box->toPlainText().isEmpty();
}

void press_generate(Assistant &a, const QString &instruction) {
    a.ai_in_box->setPlainText(instruction);
    QTest::mouseClick(a.gen_btn, Qt::LeftButton);
}

// A gate for the /hold route: the server sends its second piece once the file exists.
struct Gate {
    // Serves as both the query value and the file name in the server's directory; the two must
    // match for the gate to open.
    QString name;
    std::string path() const { return "/hold?gate=" + name.toStdString(); }
    void open() const {
        QFile file(QString::fromStdString(server->dir) + QLatin1Char('/') + name);
        // A failed QVERIFY returns from open() only: the test is marked failed, but the caller
        // runs on and its next wait times out.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
};
Gate new_gate() {
    // Counts through the whole process, giving gate1, gate2 and so on. A name used twice would
    // find its file already there and the reply would not be held.
    static int count = 0;
    return {QStringLiteral("gate%1").arg(++count)};
}

struct Fixture : AssistantFixture {
    Fixture() : AssistantFixture(url("/stream"), TOKEN, QString::fromStdString(server->ca_file)) {}
    // Windows share these settings and take the address when a request starts: an open window uses
    // the new route at its next generate, while a running request stays on its old one.
    void use(const std::string &path) { settings->save(url(path), {}); }
    // The request has ended and let go of everything it held, its posted calls included.
    bool requests_gone() const { return dialogs.use_count() == 1; }
};

} // namespace

// Each test builds its own Fixture, so windows, settings and conversations start afresh; the
// server and the gate counter carry over from test to test.
class TestAssistantFlows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { server = new ChatTestServer(QUILLMERE_CHAT_SERVER_SCRIPT); }
    void cleanupTestCase() {
        delete server;
        server = nullptr;
    }

    // Qt Test runs the slot named without _data once for each row here.
    void instruction_is_sent_trimmed_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("blanks around")
            << QStringLiteral("   Write a haiku   ") << QStringLiteral("Write a haiku");
        // Only the outer ends are trimmed: the empty line and the two blanks before "sun" lie
        // inside the text and must reach the server.
        QTest::newRow("inner line ends stay")
            << QStringLiteral("\n\n Two lines:\nrain\n\n  sun \n\t")
            << QStringLiteral("Two lines:\nrain\n\n  sun");
        QTest::newRow("tabs, non-ASCII") << QStringLiteral("\t\u00dcber caf\u00e9 \U0001F600\t ")
                                         << QStringLiteral("\u00dcber caf\u00e9 \U0001F600");
    }
    void instruction_is_sent_trimmed() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        Fixture f;
        Assistant a = f.open();
        press_generate(a, typed);
        // Checked right after the click, before the event loop can deliver any of the reply, so
        // the busy state is sure to be seen.
        QVERIFY(!a.gen_btn->isEnabled());
        QCOMPARE(a.gen_btn->text(), QStringLiteral("Generating..."));
        QVERIFY(!a.ai_out_box->isReadOnly());
        QTRY_VERIFY_WITH_TIMEOUT(request_over(a), REQUEST_MS);
        const Received got = last_received();
        // No model was picked, so this is what a new window sends by default.
        QCOMPARE(got.model, QStringLiteral("google/gemini-3-flash-preview"));
        QCOMPARE(got.messages, QStringList{turn("user", sent)});
        QCOMPARE(a.ai_out_box->toPlainText(), REPLY);
        QCOMPARE(a.gen_btn->text(), QStringLiteral("Generate / Refine"));
        QVERIFY(!a.ai_out_box->isReadOnly());
        QVERIFY(f.dialogs->errors.empty());
    }

    void each_generate_sends_the_whole_conversation() {
        Fixture f;
        Assistant a = f.open();
        press_generate(a, QStringLiteral("one"));
        QTRY_VERIFY_WITH_TIMEOUT(request_over(a), REQUEST_MS);
        // Edits in the box matter to Done only: the model gets its reply as it came.
        a.ai_out_box->appendPlainText(QStringLiteral("my edit"));
        press_generate(a, QStringLiteral("two"));
        // The click empties the output before any piece arrives, so "my edit" is gone and the
        // second reply does not follow the first.
        QVERIFY(a.ai_out_box->toPlainText().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(request_over(a), REQUEST_MS);
        // The assistant turn is the reply as streamed, without "my edit", which shows that the
        // history is not read back from the box.
        QCOMPARE(last_received().messages,
                 (QStringList{turn("user", QStringLiteral("one")), turn("assistant", REPLY),
                              turn("user", QStringLiteral("two"))}));
        QCOMPARE(a.ai_out_box->toPlainText(), REPLY);
    }

    void a_failed_request_leaves_two_user_turns_in_a_row() {
        Fixture f;
        Assistant a = f.open();
        // Changed after the window opened, to show that the address is not fixed at that point.
        f.use("/cut");
        press_generate(a, QStringLiteral("first try"));
        QTRY_VERIFY_WITH_TIMEOUT(request_over(a), REQUEST_MS);
        // One failure must raise one box. The cast gives both sides the same type, which QCOMPARE
        // needs.
        QCOMPARE(f.dialogs->errors.size(), std::size_t(1));
        QCOMPARE(f.dialogs->errors[0].parent.data(), a.window.data());
        QCOMPARE(f.dialogs->errors[0].title, QStringLiteral("AI Error"));
        QVERIFY(f.dialogs->errors[0].text.startsWith(QStringLiteral("Failed:\n")));
        // The part received before the break stays visible, though it never becomes an assistant
        // turn, as the next request shows.
        QCOMPARE(a.ai_out_box->toPlainText(), QStringLiteral("before the cut"));
        QCOMPARE(a.gen_btn->text(), QStringLiteral("Generate / Refine"));

        f.use("/stream");
        press_generate(a, QStringLiteral("second try"));
        QTRY_VERIFY_WITH_TIMEOUT(request_over(a), REQUEST_MS);
        // The failed instruction stays in the conversation, so the model sees both user turns with
        // no reply between them.
        QCOMPARE(last_received().messages,
                 (QStringList{turn("user", QStringLiteral("first try")),
                              turn("user", QStringLiteral("second try"))}));
    }

    void the_model_chosen_before_a_generate_is_sent_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("qwen") << QStringLiteral("Qwen 3 32B") << QStringLiteral("qwen/qwen3-32b");
        // The default model again: choosing it must send the same identifier as leaving the menu
        // alone.
        QTest::newRow("gemini") << QStringLiteral("Gemini 3 Flash")
                                << QStringLiteral("google/gemini-3-flash-preview");
        QTest::newRow("minimax") << QStringLiteral("MiniMax M2.5")
                                 << QStringLiteral("minimax/minimax-m2.5");
        QTest::newRow("grok") << QStringLiteral("Grok 4.1 Fast")
                              << QStringLiteral("x-ai/grok-4.1-fast");
    }
    void the_model_chosen_before_a_generate_is_sent() {
        QFETCH(QString, entry);
        QFETCH(QString, identifier);
        Fixture f;
        Assistant a = f.open();
        press_generate(a, QStringLiteral("draft"));
        QTRY_VERIFY_WITH_TIMEOUT(request_over(a), REQUEST_MS);
        a.model_menu->setCurrentText(entry);
        // setCurrentText does nothing on a fixed list without a matching entry, so a renamed entry
        // fails here and not as a puzzling identifier below.
        QCOMPARE(a.model_menu->currentText(), entry);
        press_generate(a, QStringLiteral("refine"));
        QTRY_VERIFY_WITH_TIMEOUT(request_over(a), REQUEST_MS);
        const Received got = last_received();
        QCOMPARE(got.model, identifier);
        // The draft instruction, its reply and the refinement: changing the model keeps the
        // conversation.
        QCOMPARE(got.messages.size(), 3);
    }

    void a_draft_already_in_the_box_opens_the_conversation() {
        Fixture f;
        Assistant a = f.open();
        // Text put there by hand, with no request before it, becomes a first assistant turn,
        // trimmed like an instruction.
        a.ai_out_box->setPlainText(QStringLiteral("  \nA draft from elsewhere.\n\n"));
        press_generate(a, QStringLiteral("polish it"));
        QTRY_VERIFY_WITH_TIMEOUT(request_over(a), REQUEST_MS);
        QCOMPARE(last_received().messages,
                 (QStringList{turn("assistant", QStringLiteral("A draft from elsewhere.")),
                              turn("user", QStringLiteral("polish it"))}));
    }

    void while_a_reply_streams() {
        Fixture f;
        Assistant a = f.open();
        const Gate gate = new_gate();
        f.use(gate.path());
        press_generate(a, QStringLiteral("go"));
        // The server now waits for the gate, so the checks below see a reply that is halfway and
        // cannot end early.
        QTRY_COMPARE_WITH_TIMEOUT(a.ai_out_box->toPlainText(), QStringLiteral("first "),
                                  REQUEST_MS);
        QVERIFY(!a.gen_btn->isEnabled());
        QVERIFY(a.done_btn->isEnabled());
        // The user types in both boxes; pieces still go to the end of the output.
        a.ai_in_box->setFocus();
        // Puts the keys after "go", which is still in the box: it is emptied when the request
        // ends, not when it starts.
        a.ai_in_box->moveCursor(QTextCursor::End);
        QTest::keyClicks(a.ai_in_box, QStringLiteral("typed meanwhile"));
        QCOMPARE(a.ai_in_box->toPlainText(), QStringLiteral("gotyped meanwhile"));
        // Typing at the start leaves the cursor at position 2. A piece inserted at the cursor
        // would give "> secondfirst ", so the result below proves that pieces are appended.
        a.ai_out_box->moveCursor(QTextCursor::Start);
        QTest::keyClicks(a.ai_out_box, QStringLiteral("> "));
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(request_over(a), REQUEST_MS);
        QCOMPARE(a.ai_out_box->toPlainText(), QStringLiteral("> first second"));
        // The instruction was taken at the click; what was typed later is not sent, and is cleared
        // with the rest of the box.
        QCOMPARE(last_received().messages, QStringList{turn("user", QStringLiteral("go"))});
    }

    void done_while_streaming_takes_what_arrived() {
        Fixture f;
        Assistant a = f.open();
        const Gate gate = new_gate();
        f.use(gate.path());
        press_generate(a, QStringLiteral("go"));
        QTRY_COMPARE_WITH_TIMEOUT(a.ai_out_box->toPlainText(), QStringLiteral("first "),
                                  REQUEST_MS);
        QTest::mouseClick(a.done_btn, Qt::LeftButton);
        // Copied as it stands, with the blank at its end.
        QCOMPARE(f.text_box->toPlainText(), QStringLiteral("first "));
        QVERIFY(!a.window->isVisible());
        // close() only hides the window and schedules its deletion. Once this has run, the other
        // widget pointers in the Assistant dangle; only the window's QPointer may still be tested.
        run_deferred_deletes();
        QVERIFY(a.window.isNull());
        // Opened only after the window is gone, so the second piece arrives with nothing left to
        // show it.
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(f.requests_gone(), REQUEST_MS);
        // Delivers calls still posted, so a late write to the main text box would show in the next
        // check.
        QCoreApplication::processEvents();
        QCOMPARE(f.text_box->toPlainText(), QStringLiteral("first "));
    }

    void closed_mid_stream_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("reply completes") << QStringLiteral("done");
        QTest::newRow("connection breaks") << QStringLiteral("cut");
    }
    void closed_mid_stream() {
        QFETCH(QString, end);
        Fixture f;
        Assistant a = f.open();
        const Gate gate = new_gate();
        // The gate's path already has a query, so the ending is joined with an ampersand, as in
        // /hold?gate=gate3&end=cut.
        f.use(gate.path() + "&end=" + end.toStdString());
        press_generate(a, QStringLiteral("go"));
        QTRY_COMPARE_WITH_TIMEOUT(a.ai_out_box->toPlainText(), QStringLiteral("first "),
                                  REQUEST_MS);
        a.window->close(); // the window manager's close button
        run_deferred_deletes();
        QVERIFY(a.window.isNull());
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(f.requests_gone(), REQUEST_MS);
        QCoreApplication::processEvents();
        QVERIFY(f.dialogs->errors.empty()); // the error dialog went with its window
        // Closing is not Done: the piece that had arrived is dropped, not copied to the main
        // window.
        QVERIFY(f.text_box->toPlainText().isEmpty());
    }

    void two_windows_keep_two_conversations() {
        Fixture f;
        Assistant one = f.open(), two = f.open();
        press_generate(one, QStringLiteral("one: first"));
        QTRY_VERIFY_WITH_TIMEOUT(request_over(one), REQUEST_MS);
        press_generate(two, QStringLiteral("two: first"));
        QTRY_VERIFY_WITH_TIMEOUT(request_over(two), REQUEST_MS);
        // Two's first request carries nothing of one's conversation, though both windows share the
        // settings and the server.
        QCOMPARE(last_received().messages, QStringList{turn("user", QStringLiteral("two: first"))});

        // Both stream at once; each ends on its own.
        const Gate gate_one = new_gate(), gate_two = new_gate();
        f.use(gate_one.path());
        press_generate(one, QStringLiteral("one: second"));
        QTRY_COMPARE_WITH_TIMEOUT(one.ai_out_box->toPlainText(), QStringLiteral("first "),
                                  REQUEST_MS);
        // Must be read before two sends its request, which replaces the record.
        QCOMPARE(last_received().messages,
                 (QStringList{turn("user", QStringLiteral("one: first")), turn("assistant", REPLY),
                              turn("user", QStringLiteral("one: second"))}));
        // One's request is already running on its own gate and is not redirected by this.
        f.use(gate_two.path());
        press_generate(two, QStringLiteral("two: second"));
        QTRY_COMPARE_WITH_TIMEOUT(two.ai_out_box->toPlainText(), QStringLiteral("first "),
                                  REQUEST_MS);
        QCOMPARE(last_received().messages,
                 (QStringList{turn("user", QStringLiteral("two: first")), turn("assistant", REPLY),
                              turn("user", QStringLiteral("two: second"))}));
        // Opened in the reverse of the starting order, so that two ends while one is still held;
        // one must then stay busy with its text unchanged.
        gate_two.open();
        QTRY_VERIFY_WITH_TIMEOUT(request_over(two), REQUEST_MS);
        QCOMPARE(two.ai_out_box->toPlainText(), QStringLiteral("first second"));
        QVERIFY(!one.gen_btn->isEnabled());
        QCOMPARE(one.ai_out_box->toPlainText(), QStringLiteral("first "));
        gate_one.open();
        QTRY_VERIFY_WITH_TIMEOUT(request_over(one), REQUEST_MS);
        QCOMPARE(one.ai_out_box->toPlainText(), QStringLiteral("first second"));
    }
};

QTEST_MAIN(TestAssistantFlows)
#include "test_assistant_flows.moc"
