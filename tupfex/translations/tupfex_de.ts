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
        <source>Start: clean a bitmap</source>
        <translation>Start: Bitmap bereinigen</translation>
    </message>
    <message>
        <source>Asks for a bitmap, repaints its one-pixel errors and saves the result as bitmap_new.bmp in the bitmap&apos;s folder.</source>
        <translation>Fragt nach einer Bitmap, übermalt ihre Ein-Pixel-Fehler und speichert das Ergebnis als bitmap_new.bmp im Ordner der Bitmap.</translation>
    </message>
    <message>
        <source>Choose a bitmap</source>
        <translation>Wähle Bitmap</translation>
    </message>
</context>
</TS>
