<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TTupfexForm</name>
    <message>
        <source>One-pixel errors repainted: %1.</source>
        <translation>%1 Ein-Pixel-Fehler bereinigt.</translation>
    </message>
    <message>
        <source>Choose a bitmap</source>
        <translation>Wähle Bitmap</translation>
    </message>
</context>
</TS>
