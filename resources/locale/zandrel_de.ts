<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QObject</name>
    <message>
        <source>Zandrel 2 is already running</source>
        <translation>Zandrel 2 läuft bereits</translation>
    </message>
    <message>
        <source>Only one instance of Zandrel can run a time.</source>
        <translation>Zandrel kann nur einmal gleichzeitig laufen.</translation>
    </message>
    <message>
        <source>Unsupported Hardware</source>
        <translation>Nicht unterstützte Hardware</translation>
    </message>
    <message>
        <source>Zandrel 2 requires a CPU with %1 support.  This machine does not feature a compatible CPU.</source>
        <translation>Zandrel 2 benötigt einen Prozessor mit %1.  Dieser Rechner hat keinen passenden Prozessor.</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Initialisierung...</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Preparing Zandrel for first use</source>
        <translation>Zandrel wird für den ersten Start vorbereitet</translation>
    </message>
</context>
<context>
    <name>WaitForShutDownDialog</name>
    <message>
        <source>Zandrel 2 is busy shutting down properly. Please wait until the shutdown is complete.</source>
        <translation>Zandrel 2 wird ordnungsgemäß beendet. Bitte warten Sie, bis das Beenden abgeschlossen ist.</translation>
    </message>
</context>
<context>
    <name>CheckForUpdate</name>
    <message>
        <source>Unable to connect to the server. Please try again later.</source>
        <translation>Keine Verbindung zum Server. Bitte versuchen Sie es später noch einmal.</translation>
    </message>
    <message>
        <source>You have the latest version</source>
        <translation>Sie haben die neueste Version</translation>
    </message>
</context>
</TS>
