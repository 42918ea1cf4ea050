<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The English texts of Fennimaw. Its own texts are Japanese: each source here is one of
     them exactly as the program shows it (src/resources/texts.h, the colour chooser's caption
     in src/win/dialogs/color_chooser.cpp, and the tray menu's items in src/win/icon/tray.cpp). lrelease compiles this into fennimaw_en.qm. -->
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Fennimaw</name>
    <message>
        <source>既に動いてます。</source>
        <translation>Fennimaw is already running.</translation>
    </message>
    <message>
        <source>タイマーセットに失敗しました。</source>
        <translation>Could not set the timer.</translation>
    </message>
    <message>
        <source>中央に吸い込まれる</source>
        <translation>Drawn to the Center</translation>
    </message>
    <message>
        <source>Quixの真似</source>
        <translation>Quix Imitation</translation>
    </message>
    <message>
        <source>にょろにょろ</source>
        <translation>Wriggle Parade</translation>
    </message>
    <message>
        <source>ブロックくずし</source>
        <translation>Block Breaker</translation>
    </message>
    <message>
        <source>（なし）</source>
        <translation>(None)</translation>
    </message>
    <message>
        <source>全ブロック クリアしました</source>
        <translation>All blocks cleared</translation>
    </message>
    <message>
        <source>ブロックくずしのオプション</source>
        <translation>Block Breaker Options</translation>
    </message>
    <message>
        <source>ボール</source>
        <translation>Ball</translation>
    </message>
    <message>
        <source>ブロックに当った時の音</source>
        <translation>Beep on a block</translation>
    </message>
    <message>
        <source>カーソルに当った時の音</source>
        <translation>Beep on the cursor</translation>
    </message>
    <message>
        <source>壁に当った時の音</source>
        <translation>Beep on a wall</translation>
    </message>
    <message>
        <source>発射位置</source>
        <translation>Launch from</translation>
    </message>
    <message>
        <source>色変更..</source>
        <translation>Color..</translation>
    </message>
    <message>
        <source>ブロック</source>
        <translation>Blocks</translation>
    </message>
    <message>
        <source>天井部を空けておく</source>
        <translation>Space at the top</translation>
    </message>
    <message>
        <source>ブロックの段数</source>
        <translation>Rows of blocks</translation>
    </message>
    <message>
        <source>ブロックを全部消した後</source>
        <translation>When all are gone</translation>
    </message>
    <message>
        <source>復活</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>アイコンから</source>
        <translation>The icon</translation>
    </message>
    <message>
        <source>床から</source>
        <translation>The floor</translation>
    </message>
    <message>
        <source>天井から</source>
        <translation>The ceiling</translation>
    </message>
    <message>
        <source>そのまま</source>
        <translation>Play on</translation>
    </message>
    <message>
        <source>お知らせする</source>
        <translation>Tell me</translation>
    </message>
    <message>
        <source>ブロック復活</source>
        <translation>Restore blocks</translation>
    </message>
    <message>
        <source>色の設定</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>元に戻す(&amp;R)</source>
        <translation>&amp;Restore</translation>
    </message>
    <message>
        <source>ログイン時に起動(&amp;S)</source>
        <translation>&amp;Start at login</translation>
    </message>
    <message>
        <source>閉じる(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
</context>
</TS>
