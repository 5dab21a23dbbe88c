<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>GlobalsTest</name>
    <message>
        <source>Hello</source>
        <translation>Hallo (plugin)</translation>
    </message>
</context>
</TS>
