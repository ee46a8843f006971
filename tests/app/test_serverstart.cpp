#include "app/cdormapp.h"
#include "data/server/migration.h"
#include "data/server/serverconnection.h"
#include "data/server/serverschema.h"
#include "data/server/serverstore.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/serverdialog.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <arpa/inet.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orv;
using namespace Qt::StringLiterals;
using orv::server::ServerConnection;
using orv::test::TestServer;

namespace {

const QString kTitle = u"Lumeo宿舍管理系统V2.8"_s;
const QString kServerFailed = u"连接数据库服务器失败!\n错误信息:"_s;
const QString kOfferLocalFile = u"\n\n要改为打开本机的数据库文件吗？"_s;

// A database of the program's on the test cluster, moved there from a new file.
struct ServerDatabase {
    TestServer server;
    ServerDatabase()
    {
        test::TestDatabase file;
        ServerConnection target(server.uri());
        server::migrateToServer(file.connection(), target);
    }
    QString title() const
    {
        return u"%1 — 服务器 localhost/%2 — %3"_s.arg(kTitle, server.name(), ServerConnection(server.uri()).userName());
    }
};

// What a whole start ended with: the status, the title of the window if one showed (it is closed
// at once) and whether it worked on a server.
struct Started {
    int status = -1;
    QString title;
    bool onServer = false;
};

Started runStart(CDormApp &app)
{
    Started started;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (MainWindow *window = app.mainWindow(); window && window->isVisible()) {
            started.title = window->windowTitle();
            started.onServer = app.m_pConnection->isServer();
            window->close();
        }
    });
    watcher.start(20);
    started.status = app.InitInstance();
    return started;
}

// Runs `work` on the modal dialog that `open` brings up.
template <typename Dialog> void onDialog(const std::function<void()> &open, const std::function<void(Dialog &)> &work)
{
    bool found = false;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            found = true;
            work(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        }
    });
    open();
    QVERIFY(found);
}

} // namespace

class TestServerStart final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        CDormApp(0).preparePlatform();
    }
    void init() { QSettings().clear(); }

    // --server opens the window on the server, signed in by the server alone: the title names
    // the server and its user, and no daily copy of a file is made.
    void startsOnTheServer()
    {
        ServerDatabase db;
        test::TestDatabase folder; // a file beside, which the start leaves alone
        test::Answers answers;
        CDormApp app(0);
        app.setStore(db.server.uri(), false);
        const Started started = runStart(app);
        QCOMPARE(started.status, 0);
        QCOMPARE(started.title, db.title());
        QVERIFY(started.onServer);
        QCOMPARE(answers->texts(), QStringList());
        QVERIFY(!QDir(folder.directory()).exists(u"backups"_s));
    }

    // A server that cannot be opened is named, and the folder's file is offered instead: taken,
    // the window opens on the file as it always did; refused, the program ends.
    void aRefusedServerOffersTheFile_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("words"); // what the box must say of the cause
        QTest::addColumn<bool>("takeFile");
        for (const bool take : {true, false}) {
            const char *way = take ? "file" : "end";
            QTest::addRow("unreachable, %s", way) << u"unreachable"_s << u"无法连接数据库服务器"_s << take;
            QTest::addRow("wrong password, %s", way) << u"password"_s << u"用户名或密码不对"_s << take;
            QTest::addRow("not ours, %s", way) << u"empty"_s << u"没有本程序的数据表"_s << take;
            QTest::addRow("no operator, %s", way) << u"stranger"_s << u"不是数据库“"_s << take;
            QTest::addRow("other version, %s", way)
                << u"version"_s << u"是第 1 版的表结构，本程序使用第 %1 版"_s.arg(server::kSchemaVersion) << take;
        }
    }
    void aRefusedServerOffersTheFile()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, words);
        QFETCH(bool, takeFile);
        ServerDatabase db;
        TestServer empty;
        QString uri = db.server.uri();
        if (refusal == "unreachable"_L1) {
            uri = u"postgresql:///postgres?host=/nonexistent/orvane"_s;
        } else if (refusal == "password"_L1) {
            TestServer::admin().run(u"DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                                    "'orv_password_user') THEN CREATE ROLE orv_password_user LOGIN PASSWORD 'right'; "
                                    "END IF; END $$"_s);
            uri = TestServer::uriFor(db.server.name(), u"user=orv_password_user&password=wrong"_s);
        } else if (refusal == "empty"_L1) {
            uri = empty.uri();
        } else if (refusal == "stranger"_L1) {
            // Signed in by the server, but in neither of the database's groups.
            TestServer::admin().run(u"DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                                    "'orv_stranger') THEN CREATE ROLE orv_stranger LOGIN; END IF; END $$"_s);
            uri = TestServer::uriFor(db.server.name(), u"user=orv_stranger"_s);
        } else {
            ServerConnection(uri).run(u"UPDATE %1 SET version = 1"_s.arg(server::rowsTable(u"schema_version"_s)));
        }
        const QString cause = test::storeErrorOf([&] { server::ServerStore::open(uri); }).message();
        QVERIFY2(cause.contains(words), qPrintable(cause));

        test::TestDatabase folder;
        test::Answers answers;
        answers->queue(takeFile ? MessageAnswer::Ok : MessageAnswer::Cancel);
        CDormApp app(0);
        app.setStore(uri, false);
        const Started started = runStart(app);
        QCOMPARE(answers->texts(), QStringList{kServerFailed + cause + kOfferLocalFile});
        QCOMPARE(answers->icons(), QList<MessageIcon>{MessageIcon::Question});
        QCOMPARE(started.status, takeFile ? 0 : 1);
        QCOMPARE(started.title, takeFile ? kTitle : QString());
        QVERIFY(!started.onServer);
    }

    // The server chosen in the data menu opens at the next start without --server; --file opens
    // the folder's file all the same, and going back to the file forgets the server.
    void theChosenServerOpensAtTheNextStart()
    {
        ServerDatabase db;
        test::TestDatabase folder;
        test::Answers answers;
        MainWindow window(folder.connection());
        QAction *entry = window.dataMenu()->findChild<QAction *>(u"connectServerAction"_s);
        QVERIFY(entry);
        QCOMPARE(entry->text(), u"连接服务器…"_s);
        onDialog<ServerDialog>([&] { entry->trigger(); },
                               [&](ServerDialog &dialog) {
                                   auto *edit = test::child<QLineEdit>(&dialog, u"serverUriEdit"_s);
                                   QCOMPARE(test::child<QLabel>(&dialog, u"serverUriLabel"_s)->buddy(), edit);
                                   QVERIFY(!test::child<QPushButton>(&dialog, u"localFileButton"_s)->isEnabled());
                                   QVERIFY(test::typeText(edit, db.server.uri()));
                                   test::click(test::child<QPushButton>(&dialog, u"connectButton"_s));
                               });
        QCOMPARE(answers->texts(), QStringList());
        QCOMPARE(chosenServer(), db.server.uri());
        QCOMPARE(test::child<QLabel>(&window, u"statusLine"_s)->toolTip(),
                 u"已选择数据库服务器 localhost/%1，下次启动程序时打开它"_s.arg(db.server.name()));

        {
            CDormApp app(0);
            const Started started = runStart(app);
            QCOMPARE(started.title, db.title());
        }
        {
            CDormApp app(0);
            app.setStore(QString(), true);
            const Started started = runStart(app);
            QCOMPARE(started.title, kTitle);
        }

        onDialog<ServerDialog>([&] { entry->trigger(); },
                               [&](ServerDialog &dialog) {
                                   QCOMPARE(test::child<QLineEdit>(&dialog, u"serverUriEdit"_s)->text(),
                                            db.server.uri());
                                   test::click(test::child<QPushButton>(&dialog, u"localFileButton"_s));
                               });
        QCOMPARE(chosenServer(), QString());
        CDormApp app(0);
        QCOMPARE(runStart(app).title, kTitle);
        QCOMPARE(answers->texts(), QStringList());
    }

    // Only an address that opens is kept; one that holds a password is not kept at all, since
    // the settings would hold it in plain text.
    void theDialogKeepsOnlyWhatOpens_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("box"); // a part of the box's text
        QTest::newRow("empty") << QString() << u"请输入数据库服务器的连接地址。"_s;
        QTest::newRow("no server") << u"postgresql:///postgres?host=/nonexistent/orvane"_s
                                   << kServerFailed + u"无法连接数据库服务器"_s;
        QTest::newRow("password in it") << u"postgresql://someone:secret@localhost/orvane"_s << u"连接地址里有密码"_s;
        QTest::newRow("password parameter") << u"host=/tmp dbname=orvane password=secret"_s << u"连接地址里有密码"_s;
    }
    void theDialogKeepsOnlyWhatOpens()
    {
        QFETCH(QString, uri);
        QFETCH(QString, box);
        test::TestDatabase folder;
        test::Answers answers;
        chooseServer(u"postgresql:///before"_s);
        MainWindow window(folder.connection());
        onDialog<ServerDialog>([&] { window.chooseStore(); },
                               [&](ServerDialog &dialog) {
                                   test::child<QLineEdit>(&dialog, u"serverUriEdit"_s)->setText(uri);
                                   test::click(test::child<QPushButton>(&dialog, u"connectButton"_s));
                                   QVERIFY(dialog.isVisible());
                               });
        QCOMPARE(answers->texts().size(), 1);
        QVERIFY2(answers->last().startsWith(box), qPrintable(answers->last()));
        QCOMPARE(chosenServer(), u"postgresql:///before"_s);
    }

    // A host that takes the connection and never answers leaves the dialog answering: 取消 closes
    // it while the address is being tried, and nothing is kept.
    void aServerThatNeverAnswersCanBeLeft()
    {
        // The kernel takes the connection on a listening socket; nobody ever reads it.
        const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(silent >= 0);
        const std::unique_ptr<const int, void (*)(const int *)> closer(&silent, [](const int *fd) { ::close(*fd); });
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(silent, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(silent, 4) == 0 &&
                ::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        test::TestDatabase folder;
        test::Answers answers;
        chooseServer(u"postgresql:///before"_s);
        MainWindow window(folder.connection());
        onDialog<ServerDialog>(
            [&] { window.chooseStore(); },
            [&](ServerDialog &dialog) {
                test::child<QLineEdit>(&dialog, u"serverUriEdit"_s)
                    ->setText(u"postgresql://127.0.0.1:%1/orvane"_s.arg(ntohs(address.sin_port)));
                auto *connectButton = test::child<QPushButton>(&dialog, u"connectButton"_s);
                bool trying = false;
                QTimer::singleShot(300, &dialog, [&] {
                    trying = !connectButton->isEnabled();
                    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
                });
                test::click(connectButton);
                QVERIFY(trying);
                QVERIFY(!dialog.isVisible());
            });
        QCOMPARE(answers->texts(), QStringList());
        QCOMPARE(chosenServer(), u"postgresql:///before"_s);
    }
};

QTEST_MAIN(TestServerStart)
#include "test_serverstart.moc"
